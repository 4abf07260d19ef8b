#include "Tavrin/Storage/ConfigurationMigration.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "LunketCore/SettingsFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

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

// A source that cannot be copied as a file, or one over the size cap (refused before it is read),
// ends the migration: the rows before it are copied, the rest are left for the next start.
TEST_F(ConfigurationMigrationTest, AFailingCopyStopsTheRestAndIsThrown) {
    const std::function<void()> inputs[] = {
        [&] { std::filesystem::create_directories(root() / "Selkap" / "input.json"); },
        [&] { writeFile("Selkap/input.json", std::string(LunketCore::SettingsFile::sizeCap + 1, ' ')); },
    };
    const std::string reasons[] = {"", LunketCore::SettingsFile::tooLargeMessage};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        for (const auto &folder : {"Tavrin", "Selkap"})
            std::filesystem::remove_all(root() / folder);
        writeFile("Selkap/settings.json", "s");
        writeFile("Selkap/keyboard.json", "k");
        inputs[row]();
        writeFile("Selkap/mouse-gestures.json", "m");
        try {
            prepare(root());
            ADD_FAILURE() << "not thrown";
        } catch (const Base::Error &error) {
            if (!reasons[row].empty()) {
                EXPECT_EQ(error.description(), reasons[row]);
            }
        }
        EXPECT_EQ(dataFiles(),
                  (std::map<std::string, std::string>{{"settings.json", "s"}, {"keyboard.json", "k"}}));
        EXPECT_TRUE(std::filesystem::exists(root() / "Selkap" / "mouse-gestures.json"))
            << "sources are never changed";
    }
}

// A source link that leads nowhere (to a missing file, or round in a loop) is no source: the rows
// after it are still worked, so its destination can come from a later folder. A link to nothing
// at a destination is still the user's and keeps its row from copying.
TEST_F(ConfigurationMigrationTest, ALinkThatLeadsNowhereIsSkippedAtTheSourceAndKeptAtTheDestination) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "link loop" : "dangling link");
        for (const auto &folder : {"Tavrin", "Selkap", "Lunket"})
            std::filesystem::remove_all(root() / folder);
        std::filesystem::create_directories(root() / "Selkap");
        std::filesystem::create_symlink(loop ? root() / "Selkap" / "settings.json" : root() / "nowhere",
                                        root() / "Selkap" / "settings.json");
        std::filesystem::create_symlink(root() / "nowhere", root() / "Selkap" / "keyboard.json");
        writeFile("Selkap/input.json", "i");
        writeFile("Selkap/mouse-gestures.json", "m");
        writeFile("Lunket/configuration.json", "k2");
        std::filesystem::create_directories(data());
        std::filesystem::create_symlink(root() / "nowhere", data() / "mouse-gestures.json");
        prepare(root());
        EXPECT_EQ(Base::Files::readAll(data() / "input.json"), "i");
        EXPECT_EQ(Base::Files::readAll(data() / "keyboard.json"), "k2");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(data() / "settings.json")));
        EXPECT_TRUE(std::filesystem::is_symlink(data() / "mouse-gestures.json"));
        EXPECT_FALSE(std::filesystem::exists(root() / "nowhere"));
    }
}

// Starts the migration in a process of its own.
pid_t startMigration(const std::filesystem::path &root) {
    const std::string program = CONFIGURATION_MIGRATION;
    const std::string folder = root.string();
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(folder.c_str()), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A start killed at any moment of its copy leaves the destination absent or whole, never partial,
// and the next start completes the copy and sweeps what the killed ones left.
TEST_F(ConfigurationMigrationTest, AStartKilledAtAnyMomentLeavesNoPartialCopy) {
    std::mt19937 random(38);
    std::string older(4'900'000, ' ');
    for (auto &byte : older)
        byte = static_cast<char>('a' + random() % 26);
    writeFile("Selkap/mouse-gestures.json", older);
    const auto destination = data() / "mouse-gestures.json";
    // The kills fall anywhere within the time of one whole start, from its launch on.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(exitStatusOf(startMigration(root())), 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
    std::uniform_int_distribution<long> moment(0, whole.count());
    int partial = 0;
    for (int kill = 0; kill < 200; ++kill) {
        std::filesystem::remove(destination);
        const pid_t pid = startMigration(root());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        exitStatusOf(pid);
        if (std::filesystem::exists(destination) && Base::Files::readAll(destination) != older)
            ++partial;
    }
    EXPECT_EQ(partial, 0);
    std::filesystem::remove(destination);
    ASSERT_EQ(exitStatusOf(startMigration(root())), 0);
    EXPECT_EQ(dataFiles(), (std::map<std::string, std::string>{{"mouse-gestures.json", older}}));
}

} // namespace
