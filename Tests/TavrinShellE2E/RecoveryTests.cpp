#include "ProgramSession.h"

#include "Base/Files.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

class ShellRecovery : public ProgramSession {};

// Without trust only the window runs, with the permission banner; granting trust in the system
// installs every tap within one health tick, and the banner goes.
TEST_F(ShellRecovery, GrantingTrustInstallsTheTapsWithinOneHealthTick) {
    control({"trust", "revoke", "com.orvane.tavrin"});
    auto &program = startAndWait();
    TestSupport::ProgramControls controls(session(), program.pid());
    ASSERT_TRUE(controls.waitFor("banner", programTimeout));
    EXPECT_TRUE(tapsOf(program.pid()).empty());
    const auto granted = std::chrono::steady_clock::now();
    control({"trust", "grant", "com.orvane.tavrin"});
    ASSERT_TRUE(waitFor([&] { return tapsOf(program.pid()).size() == 2; }, std::chrono::seconds(10)));
    EXPECT_LE(std::chrono::steady_clock::now() - granted, std::chrono::milliseconds(3500));
    EXPECT_TRUE(waitFor([&] { return !controls.find("banner").has_value(); }, programTimeout));
}

// After the program was killed with the remap on, its next start gives the user's own mapping
// back from the journal before it remaps again, and a normal end leaves the user's mapping.
TEST_F(ShellRecovery, TheNextStartAfterSigkillRecoversTheUsersCapsLock) {
    control({"hid", "mapping", userMapping});
    auto &first = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    ::kill(first.pid(), SIGKILL);
    first.wait(programTimeout);
    EXPECT_TRUE(capsRemapped());
    ASSERT_TRUE(std::filesystem::exists(dataFolder() / "caps-recovery.json"));
    auto &second = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    control({"quit", std::to_string(second.pid())});
    EXPECT_TRUE(endsCleanly(second));
    EXPECT_EQ(capsMapping(), Json::parse(userMapping));
}

// After a killed run, something at the lock's name that no process holds (a link, dangling or not,
// a folder, a FIFO) is no other owner: the next start gives the user's own Caps Lock back, says on
// its error line why it does not remap, never goes through the link, and quitting leaves the
// user's mapping.
TEST_F(ShellRecovery, ALockThatCannotBeTakenStillGivesTheUsersCapsLockBack) {
    const auto lock = dataFolder() / "caps-recovery.lock";
    const auto target = home() / "lock-target";
    const std::vector<std::pair<std::string, std::function<void()>>> shapes = {
        {"link",
         [&] {
             Base::Files::writeAtomically(target, "");
             std::filesystem::create_symlink(target, lock);
         }},
        {"dangling link", [&] { std::filesystem::create_symlink(home() / "nowhere", lock); }},
        {"folder", [&] { std::filesystem::create_directory(lock); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const auto &[shape, make] : shapes) {
        SCOPED_TRACE(shape);
        control({"hid", "mapping", userMapping});
        auto &first = startAndWait();
        ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
        ASSERT_TRUE(first.running());
        ::kill(first.pid(), SIGKILL);
        first.wait(programTimeout);
        std::filesystem::remove(lock);
        make();
        auto &second = startAndWait();
        TestSupport::ProgramControls controls(session(), second.pid());
        EXPECT_TRUE(waitFor(
            [&] {
                return !controls
                            .findAll([](const Json &node) {
                                return node.dump().find("无法使用 Caps Lock 锁文件") != std::string::npos;
                            })
                            .empty();
            },
            programTimeout));
        EXPECT_FALSE(capsRemapped());
        EXPECT_FALSE(std::filesystem::exists(dataFolder() / "caps-recovery.json"));
        control({"quit", std::to_string(second.pid())});
        EXPECT_TRUE(endsCleanly(second));
        EXPECT_EQ(capsMapping(), Json::parse(userMapping));
        EXPECT_FALSE(std::filesystem::exists(home() / "nowhere"));
        if (std::filesystem::exists(target)) {
            EXPECT_EQ(Base::Files::readAll(target), "");
        }
        std::filesystem::remove(lock);
        std::filesystem::remove(target);
    }
}

// A second start beside the running program, a plain copy or the dark-theme audit with a folder
// that cannot hold its evidence, leaves the key mapping and its journal to the running one: both
// stay as the running copy made them from the second's start to its end.
TEST_F(ShellRecovery, ASecondStartLeavesTheKeyMappingToTheRunningCopy) {
    control({"hid", "mapping", userMapping});
    auto &running = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    const auto journal = [&]() -> std::optional<std::string> {
        try {
            return Base::Files::readAll(dataFolder() / "caps-recovery.json");
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    const auto journalBefore = journal();
    ASSERT_TRUE(journalBefore);
    const auto remapped = capsMapping();
    const auto notAFolder = home() / "not-a-folder";
    Base::Files::writeAtomically(notAFolder, "x");
    for (const auto &arguments :
         {std::vector<std::string>{},
          std::vector<std::string>{"--verify-dark-theme", "--evidence-dir", notAFolder.string()}}) {
        SCOPED_TRACE(arguments.empty() ? "a second copy" : arguments.front());
        auto &second = launchProgram(arguments);
        std::vector<std::string> seen;
        bool quitAsked = !arguments.empty(); // the audit ends by itself
        EXPECT_TRUE(waitFor(
            [&] {
                if (const auto mapping = capsMapping(); mapping != remapped || journal() != journalBefore)
                    seen.push_back(mapping.dump());
                if (!quitAsked && mainWindow(second.pid())) {
                    control({"quit", std::to_string(second.pid())});
                    quitAsked = true;
                }
                return !second.running();
            },
            programTimeout));
        EXPECT_TRUE(seen.empty()) << seen.size() << " changes, first " << seen.front();
    }
    control({"quit", std::to_string(running.pid())});
    EXPECT_TRUE(endsCleanly(running));
    EXPECT_EQ(capsMapping(), Json::parse(userMapping)) << running.standardError();
}

// With two copies running, the second leaves the mapping to the first and says why on its error
// line; once the first has quit and given the user's mapping back, the second's periodic check
// takes the mapping over and the line clears; quitting it gives the user's mapping back again.
TEST_F(ShellRecovery, ASecondCopyTakesTheMappingOverWhenTheFirstQuits) {
    control({"hid", "mapping", userMapping});
    auto &first = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    auto &second = startAndWait();
    TestSupport::ProgramControls controls(session(), second.pid());
    const auto toldHeldElsewhere = [&] {
        return !controls
                    .findAll([](const Json &node) {
                        return node.dump().find("另一个正在运行的 Tavrin") != std::string::npos;
                    })
                    .empty();
    };
    EXPECT_TRUE(waitFor(toldHeldElsewhere, programTimeout));
    control({"quit", std::to_string(first.pid())});
    EXPECT_TRUE(endsCleanly(first));
    EXPECT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    EXPECT_TRUE(waitFor([&] { return !toldHeldElsewhere(); }, programTimeout));
    EXPECT_TRUE(std::filesystem::exists(dataFolder() / "caps-recovery.json"));
    control({"quit", std::to_string(second.pid())});
    EXPECT_TRUE(endsCleanly(second));
    EXPECT_EQ(capsMapping(), Json::parse(userMapping));
}

// Two running copies each want their keyboard tap at the head: each rebuilds a few times, then
// stops and leaves it to the health check, so the tap list settles instead of churning.
TEST_F(ShellRecovery, TwoRunningCopiesSettleWithoutARebuildWar) {
    auto &first = startAndWait();
    auto &second = launchProgram();
    ASSERT_TRUE(waitFor([&] { return tapsOf(second.pid()).size() == 2; }, programTimeout));
    auto tapIds = [&] {
        std::vector<std::uint64_t> ids;
        for (const auto &tap : control({"taps"}))
            ids.push_back(tap["eventTapID"]);
        return ids;
    };
    // Three rebuilds a minute at most: within 8 s the copies are done with theirs.
    waitFor([] { return false; }, std::chrono::seconds(8));
    const auto settled = tapIds();
    waitFor([] { return false; }, std::chrono::seconds(5));
    EXPECT_EQ(tapIds(), settled);
    EXPECT_EQ(tapsOf(first.pid()).size(), 2u);
    EXPECT_EQ(tapsOf(second.pid()).size(), 2u);
    std::ifstream log(root() / "private" / "var" / "log" / "session.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("priorityRebuildSuspended"), std::string::npos);
}

} // namespace

namespace {

// After the machine wakes, and after the user session becomes active again, every tap is removed
// and made anew, and the Caps Lock remap is tested again (and put back when it was lost).
TEST_F(ShellRecovery, WakeAndSessionActivationRebuildEveryTap) {
    auto &program = startAndWait();
    ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout));
    auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (const auto &tap : tapsOf(program.pid()))
            out.push_back(tap["eventTapID"]);
        return out;
    };
    for (const std::vector<std::string> &notice :
         {std::vector<std::string>{"notify", "wake"},
          std::vector<std::string>{"notify", "session", "activate"}}) {
        SCOPED_TRACE(notice.back());
        const auto before = ids();
        control({"hid", "mapping", "[]"}); // the remap was lost meanwhile
        control(notice);
        ASSERT_TRUE(waitFor([&] {
            const auto now = ids();
            return now.size() == 2 && now[0] != before[0] && now[1] != before[1];
        }));
        EXPECT_TRUE(waitFor([&] { return capsRemapped(); }));
    }
}

} // namespace
