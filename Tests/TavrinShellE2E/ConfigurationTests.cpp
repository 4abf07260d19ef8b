#include "ProgramSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;
using Quenlar::ConfigurationDocument;
using TestSupport::programTimeout;
using TestSupport::waitFor;

class ShellConfiguration : public ProgramSession {
protected:
    std::filesystem::path document() { return dataFolder() / "tavrin.json"; }
    void writeDocument(const std::string &bytes) {
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(document(), bytes);
    }
    bool wheelTapOf(pid_t pid) {
        for (const auto &tap : tapsOf(pid))
            if (tap["tapPoint"] == 1)
                return true;
        return false;
    }
};

// A document that cannot be read pauses input once it is read: the file stays as it was, only the
// keyboard tap (with its engine off) runs, and the Caps Lock mapping is the person's own again.
TEST_F(ShellConfiguration, AnUnreadableDocumentPausesInputAndStaysUntouched) {
    control({"hid", "mapping", userMapping});
    writeDocument("{ \"schemaVersion\": 3, broken");
    auto &program = startAndWait();
    // Until the folder answers, input runs on what the program loaded itself; the broken answer
    // then pauses it and gives the mapping back.
    EXPECT_TRUE(waitFor([&] { return tapsOf(program.pid()).size() == 1u && !wheelTapOf(program.pid()); },
                        programTimeout))
        << tapsOf(program.pid()).dump();
    EXPECT_EQ(Base::Files::readAll(document()), "{ \"schemaVersion\": 3, broken");
    EXPECT_TRUE(waitFor([&] { return capsMapping() == Json::parse(userMapping); }, programTimeout));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// Isolated mode works in temporary folders of its own, closed to others and gone when it ends,
// never installs the wheel tap and leaves the key mapping alone from start to end.
TEST_F(ShellConfiguration, IsolatedModeLeavesTheUsersFilesAndMappingAlone) {
    control({"hid", "mapping", userMapping});
    auto &program = startAndWait({"--verify"});
    const auto pid = std::to_string(program.pid());
    const std::filesystem::path runFolders[] = {temporary() / ("tavrin-input-" + pid),
                                                temporary() / ("tavrin-verification-" + pid)};
    for (const auto &folder : runFolders)
        EXPECT_EQ(static_cast<unsigned>(std::filesystem::symlink_status(folder).permissions()), 0700u)
            << folder;
    EXPECT_EQ(tapsOf(program.pid()).size(), 1u);
    EXPECT_FALSE(wheelTapOf(program.pid()));
    control({"quit", pid});
    EXPECT_TRUE(endsCleanly(program));
    // Looked at once the program ended, so nothing it might still have written escapes the check.
    EXPECT_FALSE(std::filesystem::exists(dataFolder()));
    EXPECT_EQ(capsMapping(), Json::parse(userMapping));
    for (const auto &folder : runFolders)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder))) << folder;
}

// Another program's edit of "tavrin.json" reaches the running program: the master switch turned
// off there gives the Caps Lock mapping back at once; the file is not written back.
TEST_F(ShellConfiguration, AnOutsideEditReachesTheRunningProgram) {
    control({"hid", "mapping", userMapping});
    auto &program = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped() && configurationLoaded(); }, programTimeout));
    auto edited = ConfigurationDocument::decode(Base::Files::readAll(document()));
    edited.input.enabled = false;
    const auto bytes = edited.encoded();
    writeDocument(bytes);
    EXPECT_TRUE(waitFor([&] { return capsMapping() == Json::parse(userMapping); }, std::chrono::seconds(10)));
    EXPECT_TRUE(wheelTapOf(program.pid()));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
    // Once the program ended, a save it handed to the folder's line is written or kept aside.
    EXPECT_EQ(Base::Files::readAll(document()), bytes);
    std::error_code none;
    for (const auto &entry :
         std::filesystem::directory_iterator(dataFolder() / "Configuration Backups", none))
        EXPECT_FALSE(entry.path().filename().string().starts_with("unwritten-")) << entry.path();
}

// When the mapping cannot be given back at the end, the program says so on standard error and
// still ends.
TEST_F(ShellConfiguration, AFailingGiveBackIsReportedOnStandardError) {
    auto &program = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    control({"tool", "fault", "hidutil", "exit", "1", "--text", "boom", "--count", "20"});
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
    EXPECT_NE(program.standardError().find("Caps Lock 恢复失败：系统按键映射失败：boom"), std::string::npos)
        << program.standardError();
}

// A link to nothing among an older folder's files is no file: the start copies the others, seeds
// the document from them and runs input, leaving the link as it was.
TEST_F(ShellConfiguration, ADanglingLinkInAnOlderFolderLeavesTheRestToMigrate) {
    const auto older = home() / "Library" / "Application Support" / "Selkap";
    std::filesystem::create_directories(older);
    std::filesystem::create_symlink(home() / "nowhere", older / "keyboard.json");
    Base::Files::writeAtomically(older / "input.json", R"({"speed": 2.5})");
    auto &program = startAndWait();
    EXPECT_EQ(tapsOf(program.pid()).size(), 2u);
    EXPECT_TRUE(wheelTapOf(program.pid()));
    EXPECT_TRUE(waitFor([&] { return capsRemapped() && configurationLoaded(); }, programTimeout));
    EXPECT_EQ(ConfigurationDocument::decode(Base::Files::readAll(document())).input.speed, 2.5);
    EXPECT_TRUE(std::filesystem::is_symlink(older / "keyboard.json"));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

} // namespace
