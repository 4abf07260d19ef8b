#include "Tavrin/Storage/ConfigurationMigration.h"

#include "Base/Error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

using Tavrin::ConfigurationMigration::prepare;

class ConfigurationMigrationTest : public ::testing::Test {
protected:
    std::filesystem::path root() const { return dir_.path().toStdString(); }
    std::filesystem::path data() const { return root() / "Tavrin"; }

    void writeFile(const std::string &relative, const std::string &bytes) const {
        std::filesystem::create_directories((root() / relative).parent_path());
        std::ofstream(root() / relative) << bytes;
    }
    // Every file in the data folder with its content.
    std::map<std::string, std::string> dataFiles() const {
        std::map<std::string, std::string> files;
        for (const auto &entry : std::filesystem::directory_iterator(data())) {
            std::ifstream in(entry.path());
            files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }

private:
    QTemporaryDir dir_;
};

TEST_F(ConfigurationMigrationTest, CopiesEachMissingFileFromTheFirstOlderFolderThatHasIt) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> older;    // below Application Support
        std::map<std::string, std::string> expected; // the data folder afterwards
    };
    const Case cases[] = {
        {"no older folders", {}, {}},
        {"all seven",
         {{"Selkap/settings.json", "s1"},
          {"Selkap/keyboard.json", "k1"},
          {"Selkap/input.json", "i"},
          {"Selkap/mouse-gestures.json", "m"},
          {"Selkap/tavrin.json", "t"},
          {"Dorvum/settings.json", "s2"},
          {"Lunket/configuration.json", "k2"}},
         {{"settings.json", "s1"},
          {"keyboard.json", "k1"},
          {"input.json", "i"},
          {"mouse-gestures.json", "m"},
          {"tavrin.json", "t"}}},
        {"only the later folders",
         {{"Dorvum/settings.json", "s2"}, {"Lunket/configuration.json", "k2"}},
         {{"settings.json", "s2"}, {"keyboard.json", "k2"}}},
        {"present destinations are kept",
         {{"Tavrin/settings.json", "mine"},
          {"Tavrin/keyboard.json", "mine too"},
          {"Selkap/settings.json", "s1"},
          {"Lunket/configuration.json", "k2"}},
         {{"settings.json", "mine"}, {"keyboard.json", "mine too"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &folder : {"Tavrin", "Selkap", "Dorvum", "Lunket"})
            std::filesystem::remove_all(root() / folder);
        for (const auto &[path, bytes] : c.older)
            writeFile(path, bytes);
        prepare(root());
        EXPECT_EQ(dataFiles(), c.expected);
        prepare(root()); // a second run changes nothing
        EXPECT_EQ(dataFiles(), c.expected);
    }
}

TEST_F(ConfigurationMigrationTest, AFailingCopyStopsTheRestAndIsThrown) {
    writeFile("Selkap/settings.json", "s");
    writeFile("Selkap/keyboard.json", "k");
    std::filesystem::create_directories(root() / "Selkap" / "input.json"); // cannot be copied as a file
    writeFile("Selkap/mouse-gestures.json", "m");
    EXPECT_THROW(prepare(root()), Base::Error);
    EXPECT_EQ(dataFiles(),
              (std::map<std::string, std::string>{{"settings.json", "s"}, {"keyboard.json", "k"}}));
    EXPECT_TRUE(std::filesystem::exists(root() / "Selkap" / "mouse-gestures.json"))
        << "sources are never changed";
}

} // namespace
