/*
 * Runs the window layout mode against the action fixture and judges it by the JSON file it writes.
 * The exit status is 0 for failed verdicts too, so each test first requires a normal end and then
 * reads the status and error from the file. Two tests hold the program frozen while they change
 * the fixture, which fixes the order of events without relying on timing. Others take away the
 * fixture variable or the Accessibility permission.
 */
#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

#include <cmath>

#include <csignal>

using Json = nlohmann::json;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace WindowRightHalfTests {

namespace {

constexpr auto option = "--verify-window-right-half";
constexpr auto resultFile = "window-right-result.json";

double width(const Json &rect) {
    return rect[2].get<double>();
}
double height(const Json &rect) {
    return rect[3].get<double>();
}

} // namespace

class WindowRightHalf : public VerificationSession {
protected:
    // Polls until the process has a window at level 0 and returns its entry. The result is null
    // when none appears in time, so callers assert on it before they index it.
    Json windowOf(pid_t pid) {
        Json found;
        TestSupport::waitFor([&] {
            for (const auto &w : control({"window", "list"}))
                if (w["ownerPid"] == pid && w["level"] == 0)
                    found = w;
            return !found.is_null();
        });
        return found;
    }
};

TEST_F(WindowRightHalf, ThreeLayoutsReachTheirTargetsInOneCallEach) {
    const auto outcome = runMode(option, fixtureEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(outcome.lines.empty());

    const Json result = read(resultFile);
    // A failed result holds only case, status and error. Stopping here matters because result is
    // const, and indexing a const object by a key it lacks is undefined in nlohmann::json.
    ASSERT_EQ(result.value("status", ""), "passed") << result.dump(2);
    EXPECT_EQ(result["case"], "窗口布局单次调用到达目标");
    EXPECT_EQ(result["frameWriteSequence"], Json({"size", "position", "size"}));
    const Json &histories = result["frameHistories"];
    EXPECT_EQ(histories.size(), 3u);
    for (const char *step : {"maximizeToRight", "rightToMaximize", "maximizeToCenter"})
        EXPECT_FALSE(histories[step].empty()) << step;

    const Json &usable = result["maximizedUsableScreen"];
    const Json &maximized = result["maximizedFrame"];
    const Json &center = result["centerFrame"];
    // Every value may be off by up to 3. With a usable area 1500 wide and 800 high, the centred
    // window is expected to be 900 by 600.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(maximized[i].get<double>(), usable[i].get<double>(), 3) << i;
    EXPECT_NEAR(width(center), width(usable) * 3 / 5, 3);
    EXPECT_NEAR(height(center), height(usable) * 3 / 4, 3);
    EXPECT_FALSE(result.contains("error"));

    EXPECT_TRUE(fixtureGone());
    expectUserFilesUntouched();
}

TEST_F(WindowRightHalf, AWindowThatCannotGrowFailsInsideTheMaximiseAndTheFixtureIsEnded) {
    auto &process = startMode(option, fixtureEnvironment());
    const pid_t fixture = waitForFixture();
    ASSERT_NE(fixture, 0);
    const Json window = windowOf(fixture);
    ASSERT_FALSE(window.is_null());
    {
        // The check waits 0.4 s after the launch; held, it cannot reach its first action before
        // the window refuses to grow.
        TestSupport::FrozenProcess held(process.pid());
        // The limit goes through the session's control channel, so it can be set while the program
        // is held. The hold ends with this block, before finish waits for the program to exit.
        control({"window", "policy", std::to_string(window["windowId"].get<std::uint32_t>()),
                 Json{{"maxSize", {300, 200}}}.dump()});
    }
    const auto outcome = finish(process);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    const Json result = read(resultFile);
    // Comparing the whole object also shows that a failed run writes no frames or histories beside
    // its error.
    EXPECT_EQ(result,
              (Json{{"case", "窗口布局单次调用到达目标"},
                    {"status", "failed"},
                    {"error", "应用限制了窗口大小或位置，未能完成指定布局；可用“恢复调整前布局”还原"}}));
    EXPECT_TRUE(fixtureGone());
    expectUserFilesUntouched();
}

class WindowRightHalfQuickTimeOut : public WindowRightHalf {
protected:
    Json sessionConfiguration() const override {
        Json configuration = WindowRightHalf::sessionConfiguration();
        // Limits how long an accessibility request waits for an application that does not answer,
        // which the stopped fixture below never does.
        configuration["axMessagingTimeout"] = 1.0;
        return configuration;
    }
};

TEST_F(WindowRightHalfQuickTimeOut, AFixtureThatStoppedAnsweringFailsTheRunAndIsEndedByIt) {
    auto &process = startMode(option, fixtureEnvironment());
    const pid_t fixture = waitForFixture();
    // Must be a real process: kill with pid 0 would stop this test's own process group.
    ASSERT_GT(fixture, 0);
    // The fixture has to finish launching before it is stopped, or the run would meet an
    // application still starting up instead of one that fell silent. An application not yet listed
    // counts as not ready.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        for (const auto &app : control({"apps"}))
            if (app["pid"] == fixture)
                return app.value("finishedLaunching", false);
        return false;
    }));
    {
        // Launched, it has stopped before the check, held, can reach its window.
        TestSupport::FrozenProcess held(process.pid());
        // SIGSTOP cannot be caught or ignored, so the fixture stays alive but answers nothing.
        ASSERT_EQ(::kill(fixture, SIGSTOP), 0);
    }
    const auto outcome = finish(process);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(read(resultFile), (Json{{"case", "窗口布局单次调用到达目标"},
                                      {"status", "failed"},
                                      {"error", "当前应用没有可操作的窗口"}}));
    // A stopped process keeps SIGTERM pending until it is continued, so the fixture has to be
    // ended without its cooperation.
    EXPECT_TRUE(fixtureGone());
}

TEST_F(WindowRightHalf, WithoutTheFixtureVariableTheRunEndsInOrder) {
    // Only the output folder is passed, so the run can still report the variable it lacks.
    const auto outcome = runMode(option, {{"TAVRIN_VERIFY_OUT", output().string()}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const Json result = read(resultFile);
    EXPECT_EQ(result["status"], "failed");
    EXPECT_EQ(result["error"], "缺少环境变量 TAVRIN_ACTION_FIXTURE");
}

using WindowRightHalfUntrusted = Untrusted<WindowRightHalf>;

TEST_F(WindowRightHalfUntrusted, NeverLaunchesTheFixtureAndStillWritesItsVerdict) {
    const auto outcome = runMode(option, fixtureEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(read(resultFile), (Json{{"case", "窗口布局单次调用到达目标"},
                                      {"status", "failed"},
                                      {"error", "开发版辅助功能权限不可用"}}));
    // Asked once, without the wait in fixtureGone: a fixture still running now fails the test
    // instead of being given time to end.
    EXPECT_TRUE(
        program().workspace().runningApplications(std::string(SimDesktopFixtures::actionFixture)).empty());
}

} // namespace WindowRightHalfTests
