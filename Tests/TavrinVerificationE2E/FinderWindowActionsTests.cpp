/*
 * Drives the verification mode that lays out a file browser window four ways and then restores it,
 * and reads the verdict from a JSON file in the output folder. The tests with an output folder
 * first wait for the file browser to be running, since the mode works on that application's
 * window. Derived fixtures change the session configuration to take away its windows or shorten
 * the accessibility timeout. Failed layouts still exit with status 0, so the JSON has to be
 * checked as well.
 */
#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

using Json = nlohmann::json;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace FinderWindowActionsTests {

namespace {

constexpr auto option = "--verify-finder-window-actions";
constexpr auto resultFile = "finder-window-actions.json";

} // namespace

class FinderWindowActions : public VerificationSession {
protected:
    bool finderRunning() { return !program().workspace().runningApplications("com.apple.finder").empty(); }
};

TEST_F(FinderWindowActions, FourLayoutsReachTheirTargetsAndTheRestoreGoesBackToTheStart) {
    ASSERT_TRUE(TestSupport::waitFor([&] { return finderRunning(); }, TestSupport::programTimeout));
    const auto outcome = runMode(option, {{"TAVRIN_VERIFY_OUT", output().string()}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(outcome.lines.empty());

    const Json result = read(resultFile);
    // Status 0 alone does not mean success, so the recorded status is asserted before the layouts
    // are read.
    ASSERT_EQ(result.value("status", ""), "passed") << result.dump(2);
    EXPECT_EQ(result["case"], "Finder 窗口单次布局");
    const Json &cases = result["cases"];
    // The count must be right before the loop, which uses the same index for the four-entry order
    // table.
    ASSERT_EQ(cases.size(), 4u);
    const char *order[] = {"leftHalf", "center", "maximize", "rightHalf"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i]["action"], order[i]);
        // The four numbers of a frame are compared one by one, each allowed to be off by 3: an
        // expected 720 accepts 717 to 723.
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(cases[i]["actual"][j].get<double>(), cases[i]["expected"][j].get<double>(), 3);
        // The first recorded write must be the size; a layout that started by moving the window
        // would fail here.
        EXPECT_EQ(cases[i]["writes"][0], "size") << cases[i].dump();
    }
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(result["restored"][j].get<double>(), result["original"][j].get<double>(), 3);
    // The file browser is the user's: it keeps running.
    EXPECT_TRUE(finderRunning());
    expectUserFilesUntouched();
}

class FinderWithoutWindows : public FinderWindowActions {
protected:
    Json sessionConfiguration() const override {
        Json configuration = FinderWindowActions::sessionConfiguration();
        // The file browser still runs, so the wait at the start of the test succeeds, but it has
        // no window to lay out.
        configuration["standIns"]["finder"]["windows"] = 0;
        return configuration;
    }
};

TEST_F(FinderWithoutWindows, TheRunFailsBeforeAnyLayoutAndWritesNoOriginal) {
    ASSERT_TRUE(TestSupport::waitFor([&] { return finderRunning(); }, TestSupport::programTimeout));
    const auto outcome = runMode(option, {{"TAVRIN_VERIFY_OUT", output().string()}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // The whole object is compared, so a record that also held an original frame or a list of
    // cases would fail.
    EXPECT_EQ(
        read(resultFile),
        (Json{{"case", "Finder 窗口单次布局"}, {"status", "failed"}, {"error", "当前应用没有可操作的窗口"}}));
}

class FinderQuickTimeOut : public FinderWindowActions {
protected:
    Json sessionConfiguration() const override {
        Json configuration = FinderWindowActions::sessionConfiguration();
        // Shortens the wait for accessibility replies, so that a file browser that does not answer
        // is given up on quickly.
        configuration["axMessagingTimeout"] = 1.0;
        return configuration;
    }
};

TEST_F(FinderQuickTimeOut, AFileBrowserThatStoppedAnsweringFailsTheRunAndKeepsRunning) {
    ASSERT_TRUE(TestSupport::waitFor([&] { return finderRunning(); }, TestSupport::programTimeout));
    // Taking the first entry relies on the wait above, which has shown that the list is not empty.
    const pid_t finder =
        program().workspace().runningApplications("com.apple.finder").front()->processIdentifier();
    ASSERT_GT(finder, 0);
    Outcome outcome;
    {
        // The file browser stays frozen for the whole run and is released at the end of the block,
        // before the test checks that it is still running. The outcome is declared outside so that
        // it outlives the hold. An application that does not answer is reported with the same
        // error as one without windows.
        TestSupport::FrozenProcess held(finder);
        outcome = runMode(option, {{"TAVRIN_VERIFY_OUT", output().string()}});
    }
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(
        read(resultFile),
        (Json{{"case", "Finder 窗口单次布局"}, {"status", "failed"}, {"error", "当前应用没有可操作的窗口"}}));
    EXPECT_TRUE(finderRunning());
}

TEST_F(FinderWindowActions, WithoutAnOutputFolderTheRunSaysSoAndEndsInOrder) {
    const auto outcome = runMode(option);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // With no folder to write a result file to, the message goes to the error output. It is
    // searched for rather than compared whole, so other text may surround it.
    EXPECT_NE(outcome.errors.find("Finder 窗口验证无法开始：缺少环境变量 TAVRIN_VERIFY_OUT"),
              std::string::npos)
        << outcome.errors;
}

} // namespace FinderWindowActionsTests
