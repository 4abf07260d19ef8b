/*
 * Runs the program's global shortcut check as a process of its own and compares its exit status,
 * output lines and error text exactly. One test lets the check pass; the other two take away the
 * Finder it needs, by bringing another application to the front mid-run or by stopping the Finder
 * beforehand. Both failures must give status 1, one error line and no PASS line.
 */
#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace GlobalShortcutsTests {

namespace {

constexpr auto option = "--verify-global-shortcuts";
constexpr auto finder = "com.apple.finder";

} // namespace

class GlobalShortcuts : public VerificationSession {
protected:
    bool inFront(std::string_view bundleIdentifier) {
        const auto front = program().workspace().frontmostApplication();
        // With no application in front this is false, so a wait on it keeps polling.
        return front && front->bundleIdentifier() == bundleIdentifier;
    }
};

TEST_F(GlobalShortcuts, TheMappedComboAndBothFnRulesReachTheEarlierListenerExactlyOnce) {
    const auto outcome = runMode(option);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{
                                 "PASS: single and double Fn coexist; mapped single emits Tab; unmapped "
                                 "single replays Fn; double emits exactly one Return",
                                 "PASS: Finder-scoped mapping reaches upstream global listener; exact "
                                 "Cmd+Shift+C down/up; original modifiers removed; no recursive delivery"}));
    EXPECT_TRUE(inFront(finder));
    expectUserFilesUntouched();
}

TEST_F(GlobalShortcuts, AForeignApplicationBroughtToTheFrontDuringTheActivationPauseStopsTheCheck) {
    const pid_t foreign = launch(SimDesktopFixtures::conflictFixture);
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == foreign; }, TestSupport::programTimeout));
    auto &process = startMode(option);
    // The foreign application was in front before the start, so seeing the Finder here means the
    // check has activated it and entered its pause.
    ASSERT_TRUE(TestSupport::waitFor([&] { return inFront(finder); }, TestSupport::programTimeout));
    {
        // Held inside its 0.5 s pause after activating Finder, the check finds the foreign
        // application in front when it looks again.
        TestSupport::FrozenProcess held(process.pid());
        ASSERT_TRUE(program().client().activate(foreign, true));
        ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == foreign; }));
    }
    // Outside the block above, because a process still held could not run on to its end.
    const auto outcome = finish(process);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "FAIL: 访达未处于前台\n");
    expectUserFilesUntouched();
}

TEST_F(GlobalShortcuts, WithoutFinderRunningTheCheckFailsWithStatusOne) {
    control({"app", "stop-stand-in", "finder"});
    // Starting before the Finder has left the running list could let the check find it and take
    // another path.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return program().workspace().runningApplications(finder).empty(); }));
    const auto outcome = runMode(option);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "FAIL: 访达未运行\n");
}

} // namespace GlobalShortcutsTests
