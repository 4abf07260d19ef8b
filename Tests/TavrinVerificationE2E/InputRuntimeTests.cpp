#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

constexpr auto runtimeOption = "--verify-runtime";
constexpr auto runtimeFailed = "RUNTIME VERIFY FAILED: ";
// The user's own mapping: Escape to F18, and Caps Lock to Escape (in the system's order, by source).
constexpr auto runtimeUserMapping =
    R"([{"HIDKeyboardModifierMappingDst":30064771181,"HIDKeyboardModifierMappingSrc":30064771113},
        {"HIDKeyboardModifierMappingDst":30064771113,"HIDKeyboardModifierMappingSrc":30064771129}])";
// What a killed run leaves: Caps Lock turned into Left Control, and the user's Caps Lock entry in
// the journal.
constexpr auto remappedByAKilledRun =
    R"([{"HIDKeyboardModifierMappingDst":30064771181,"HIDKeyboardModifierMappingSrc":30064771113},
        {"HIDKeyboardModifierMappingDst":30064771296,"HIDKeyboardModifierMappingSrc":30064771129}])";
constexpr auto journalOfAKilledRun =
    R"([{"HIDKeyboardModifierMappingDst":30064771113,"HIDKeyboardModifierMappingSrc":30064771129}])";
// A journal with an entry that is not Caps Lock's: not ours to replay.
constexpr auto foreignJournal =
    R"([{"HIDKeyboardModifierMappingDst":30064771181,"HIDKeyboardModifierMappingSrc":30064771113}])";

const std::vector<std::string> runtimeCaseNames{"mouse smoothing timer idle",
                                                "Caps Lock HID apply/readback/reapply/restore",
                                                "Ctrl + key 4",
                                                "Ctrl + key 38",
                                                "Ctrl + key 40",
                                                "Ctrl + key 37",
                                                "Ctrl Shift L selection",
                                                "keyboard pause passthrough",
                                                "wheel reverse",
                                                "smooth wheel",
                                                "smooth wheel reverse",
                                                "horizontal reverse smooth=false",
                                                "horizontal reverse smooth=true",
                                                "mouse pause passthrough",
                                                "touchpad continuous passthrough"};

} // namespace

// The run-time check against the real input fixture. Whichever way a run ends, the user's key
// mapping is as it was, no fixture is left running and the temporary folder holds nothing but the
// check's own folder.
class InputRuntime : public VerificationSession {
protected:
    void SetUp() override {
        VerificationSession::SetUp();
        std::filesystem::create_directories(temporary());
        control({"hid", "mapping", runtimeUserMapping});
    }

    std::filesystem::path temporary() const { return output().parent_path() / "runtime-tmp"; }
    std::filesystem::path journal() const { return output() / "caps-recovery.json"; }
    Json mapping() { return control({"hid", "mapping"})[0]["mapping"]; }
    Json results() { return Json::parse(TestSupport::readFile(output() / "results.json")); }

    std::map<std::string, std::string> runtimeEnvironment() const {
        return {{"TAVRIN_VERIFY_OUT", output().string()},
                {"TAVRIN_FIXTURE", inRoot(SimDesktopFixtures::inputFixtureExecutable).string()},
                {"TMPDIR", temporary().string()}};
    }

    void expectNothingLeft(const std::vector<std::string> &allowedInTemporary = {}) {
        EXPECT_EQ(mapping(), Json::parse(runtimeUserMapping));
        EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(temporary()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, allowedInTemporary);
        expectUserFilesUntouched();
    }

    // Waits until `count` distinct commands have shown in the output file `name` under `key` (or the
    // run ended): "state.json"'s "commandNonce" for those the fixture took, "command.json"'s "nonce"
    // for those the check wrote. The nonces seen, in order.
    std::vector<std::string> waitForCommands(TestSupport::SessionProcess &process, std::size_t count,
                                             const std::string &name = "state.json",
                                             const std::string &key = "commandNonce") {
        std::vector<std::string> nonces;
        TestSupport::waitFor(
            [&] {
                const auto nonce = read(name).value(key, std::string());
                if (!nonce.empty() && std::find(nonces.begin(), nonces.end(), nonce) == nonces.end())
                    nonces.push_back(nonce);
                return nonces.size() == count || !process.running();
            },
            TestSupport::programTimeout);
        return nonces;
    }

    // A failed run: the failure line, status 1, the results so far followed by the failure record.
    void expectFailure(const Outcome &outcome, const std::string &text, std::size_t passed) {
        EXPECT_EQ(outcome.status, 1) << outcome.errors;
        EXPECT_TRUE(outcome.errors.starts_with(runtimeFailed + text)) << outcome.errors;
        const auto records = results();
        ASSERT_EQ(records.size(), passed + 1) << records.dump(2);
        EXPECT_EQ(records.back()["status"], "failed");
        EXPECT_TRUE(records.back()["error"].get<std::string>().starts_with(text));
        for (std::size_t i = 0; i < passed; ++i)
            EXPECT_EQ(records[i]["case"], runtimeCaseNames[i]);
    }
};

// A run killed earlier left Caps Lock remapped with its journal: the journal is replayed before the
// first reading, so the check takes the user's own mapping as the one to give back.
TEST_F(InputRuntime, AfterAKilledRunAllFifteenCasesPassAndTheUsersMappingComesBack) {
    control({"hid", "mapping", remappedByAKilledRun});
    TestSupport::writeFile(journal(), journalOfAKilledRun);
    const auto outcome = runMode(runtimeOption, runtimeEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"RUNTIME VERIFY PASS: 15 cases; " +
                                                      (output() / "results.json").string()});
    const auto records = results();
    ASSERT_EQ(records.size(), runtimeCaseNames.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["case"], runtimeCaseNames[i]);
        EXPECT_EQ(records[i]["status"], "passed");
        std::cout << "case " << i + 1 << ": " << records[i].dump() << '\n';
    }
    EXPECT_EQ(records[1]["limit"], "physical key not exercised");
    EXPECT_EQ(records[2]["selection"], 8);
    EXPECT_FALSE(std::filesystem::exists(journal()));
    expectNothingLeft();
}

// A journal that holds anything but Caps Lock entries was not written by the check: it is refused
// before the mapping is touched and stays where it was.
TEST_F(InputRuntime, AJournalWithAnEntryThatIsNotCapsLocksIsRefusedAndLeftInPlace) {
    TestSupport::writeFile(journal(), foreignJournal);
    const auto outcome = runMode(runtimeOption, runtimeEnvironment());
    expectFailure(outcome, "Caps Lock 恢复记录无效，未作更改。", 0);
    EXPECT_EQ(TestSupport::readFile(journal()), foreignJournal);
    expectNothingLeft();
}

// A journal the check did not write itself (a link at its name, another user's file, one others
// can write) is refused before the mapping is touched, whatever it holds, and stays where it was.
TEST_F(InputRuntime, AJournalThatIsNotTheUsersOwnIsRefusedAndNeverReplayed) {
    // Caps Lock back to A: a replay would show as the mapping the user ends with.
    const std::string plantedJournal =
        R"([{"HIDKeyboardModifierMappingDst":30064771076,"HIDKeyboardModifierMappingSrc":30064771129}])";
    const auto elsewhere = output().parent_path() / "theirs.json";
    struct Case {
        const char *name;
        std::string reason;
        std::function<void()> plant;
        bool needsRoot = false;
    };
    const std::vector<Case> cases{
        {"a link at its name", "它是一个链接",
         [&] {
             TestSupport::writeFile(elsewhere, plantedJournal);
             std::filesystem::create_symlink(elsewhere, journal());
         }},
        {"writable by others", "其他用户可以写入它",
         [&] {
             TestSupport::writeFile(journal(), plantedJournal);
             std::filesystem::permissions(journal(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::others_write);
         }},
        {"another user's", "它不属于当前用户",
         [&] {
             TestSupport::writeFile(journal(), plantedJournal);
             EXPECT_EQ(::chown(journal().c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the superuser can give a file to another user.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        std::filesystem::remove(journal());
        control({"hid", "mapping", remappedByAKilledRun});
        c.plant();
        const auto outcome = runMode(runtimeOption, runtimeEnvironment());
        expectFailure(outcome, "无法读取文件“" + journal().string() + "”：" + c.reason, 0);
        EXPECT_EQ(mapping(), Json::parse(remappedByAKilledRun));
        EXPECT_EQ(TestSupport::readFile(journal()), plantedJournal);
        EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
    }
}

// Without an output folder the check makes its own in the temporary folder, for this user alone;
// one that someone planted there is refused. Without a fixture no child is started.
TEST_F(InputRuntime, TheDefaultOutputFolderIsPrivateAndAPlantedOneIsRefused) {
    const auto folder = temporary() / "tavrin-runtime";
    const std::map<std::string, std::string> withoutOutput{{"TMPDIR", temporary().string()}};

    auto outcome = runMode(runtimeOption, withoutOutput);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, std::string(runtimeFailed) + "缺少 TAVRIN_FIXTURE\n");
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(Json::parse(TestSupport::readFile(folder / "results.json")),
              Json::parse(R"([{"error": "缺少 TAVRIN_FIXTURE", "status": "failed"}])"));
    expectNothingLeft({"tavrin-runtime"});

    std::filesystem::remove_all(folder);
    const auto elsewhere = output().parent_path() / "planted";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    outcome = runMode(runtimeOption, withoutOutput);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with(std::string(runtimeFailed) + "临时文件夹不安全，已拒绝使用：" +
                                           folder.string()))
        << outcome.errors;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    std::filesystem::remove(folder);
    expectNothingLeft();
}

TEST_F(InputRuntime, ARefusedKeyboardTapFailsTheFirstCase) {
    control({"tap", "fail-create", TAVRIN_BUNDLE_IDENTIFIER, "1"});
    const auto outcome = runMode(runtimeOption, runtimeEnvironment());
    expectFailure(outcome, "事件监听未成功启动", 0);
    expectNothingLeft();
}

// The fixture is held stopped once it has shown its first state: the first arrow case reads a
// state that never moved, and the stopped fixture is still ended.
TEST_F(InputRuntime, AFixtureThatStopsAnsweringFailsTheFirstArrowCaseAndIsEnded) {
    auto &process = startMode(runtimeOption, runtimeEnvironment());
    ASSERT_TRUE(
        waitForOutput("state.json", [](const Json &state) { return state.contains("commandNonce"); }));
    pid_t fixture = 0;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto apps =
            program().workspace().runningApplications(std::string(SimDesktopFixtures::inputFixture));
        fixture = apps.empty() ? 0 : apps.front()->processIdentifier();
        return fixture != 0 && frontPid() == fixture;
    }));
    TestSupport::FrozenProcess frozen(fixture);
    expectFailure(finish(process), "Ctrl 方向键 4 未移动到预期位置：", 2);
    expectNothingLeft(); // still stopped: only a kill ends it
}

// The arrow layer is given a rule whose output is wrong (Control-H sends Right Arrow): the check,
// unchanged, catches it in its first arrow case.
TEST_F(InputRuntime, ARuleWithAWrongOutputFailsItsArrowCase) {
    auto &process = start(SABOTAGED_RUNTIME_CHECK, {}, runtimeEnvironment());
    const auto outcome = finish(process);
    expectFailure(outcome, "Ctrl 方向键 4 未移动到预期位置：", 2);
    expectNothingLeft();
}

// The system invalidates the program's taps once the fixture took the command of the first wheel
// step: the wheel reaches the fixture as it was sent, unreversed and unsmoothed, and the wheel cases
// catch it. On a busy machine the invalidation can land after the first wheel case or two have
// passed, so the run must fail at whichever wheel case comes first after it, never pass.
TEST_F(InputRuntime, AWheelTapInvalidatedAfterTheKeyboardCasesFailsTheWheelCases) {
    constexpr std::size_t firstWheelCase = 8;
    auto &process = startMode(runtimeOption, runtimeEnvironment());
    ASSERT_EQ(waitForCommands(process, 7).size(), 7u) << finish(process).errors;
    control({"tap", "invalidate", std::to_string(process.pid())});
    const auto outcome = finish(process);
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    const auto records = results();
    ASSERT_GT(records.size(), firstWheelCase) << records.dump(2);
    ASSERT_LE(records.size(), runtimeCaseNames.size()) << records.dump(2);
    const std::size_t failed = records.size() - 1;
    EXPECT_EQ(records.back()["status"], "failed") << records.dump(2);
    EXPECT_TRUE(outcome.errors.starts_with(runtimeFailed + records.back()["error"].get<std::string>()))
        << outcome.errors;
    for (std::size_t i = 0; i < failed; ++i)
        EXPECT_EQ(records[i]["case"], runtimeCaseNames[i]);
    expectNothingLeft();
}

// Another application comes to the front just after the fixture took the command of case 7 (its
// fifth) or of case 8 (its sixth): the case tests the front before it types, like every other,
// and sends nothing into that application. The check is held from the moment it wrote that command
// until the fixture has taken it and the Finder is in front, so the change lands in the case's pause
// however long the fixture or this test take on a busy machine.
TEST_F(InputRuntime, TheSelectionAndPauseCasesTypeOnlyIntoTheFixture) {
    for (const std::size_t command : {5u, 6u}) {
        std::filesystem::remove(output() / "state.json");
        std::filesystem::remove(output() / "command.json");
        auto &process = startMode(runtimeOption, runtimeEnvironment());
        const auto written = waitForCommands(process, command, "command.json", "nonce");
        ASSERT_EQ(written.size(), command) << finish(process).errors;
        {
            TestSupport::FrozenProcess check(process.pid());
            ASSERT_TRUE(waitForOutput("state.json", [&](const Json &state) {
                return state.value("commandNonce", "") == written.back();
            }));
            control({"activate", "com.apple.finder"});
            ASSERT_TRUE(TestSupport::waitFor(
                [&] { return control({"front"}).value("bundleId", "") == "com.apple.finder"; }));
        }
        expectFailure(finish(process), "前台应用已变化，停止发送测试输入", command + 1);
        expectNothingLeft();
    }
}
