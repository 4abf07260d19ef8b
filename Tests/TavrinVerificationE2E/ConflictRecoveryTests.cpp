/*
 * Checks that the conflict the program reports while a conflicting application runs goes away once
 * that application has exited. The tests start the verification mode with the fixture's bundle
 * path in an environment variable, then compare exit status and error text and look at which
 * fixture processes remain. Unlike a mode that reports only through its output, this one exits
 * with status 1 when the check fails.
 */
#include "VerificationSession.h"

#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConflictRecoveryTests {

namespace {

constexpr auto option = "--verify-fenrask-conflict-recovery";
constexpr auto passLine = "FENRASK CONFLICT RECOVERY VERIFY PASS: stale conflict cleared after process exit";

// Wraps a message in the error description the program prints, closing quote and newline included.
// The tests compare it with the whole error output, so nothing else may be written there.
std::string failureLine(const std::string &message) {
    return "FENRASK CONFLICT RECOVERY VERIFY FAILED: Error "
           "Domain=Tavrin.ApplicationSwitcherConflictVerification "
           "Code=1 \"" +
           message + "\"\n";
}

} // namespace

class ConflictRecovery : public VerificationSession {
protected:
    std::map<std::string, std::string> conflictEnvironment() const {
        // The leading slash turns the bundle constant into an absolute path.
        return {{"TAVRIN_FENRASK_FIXTURE", "/" + std::string(SimDesktopFixtures::conflictFixtureBundle)}};
    }
    std::vector<pid_t> runningFixtures() {
        std::vector<pid_t> pids;
        // Instances already marked as terminated are skipped, so the result holds only processes
        // that still count as running.
        for (const auto &app :
             program().workspace().runningApplications(std::string(SimDesktopFixtures::conflictFixture)))
            if (!app->isTerminated())
                pids.push_back(app->processIdentifier());
        return pids;
    }
    // Polls rather than looking once, since a fixture may take a moment to disappear after the
    // verifier has ended. It returns false if one is still running at the timeout.
    bool noFixtureRuns() {
        return TestSupport::waitFor([&] { return runningFixtures().empty(); }, TestSupport::programTimeout);
    }
};

TEST_F(ConflictRecovery, TheConflictIsSeenWhileTheFixtureRunsAndClearedOnceItHasExited) {
    const auto outcome = runMode(option, conflictEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{passLine});
    EXPECT_TRUE(noFixtureRuns());
    expectUserFilesUntouched();
}

// The check opens and ends an instance of its own; the one that ran before is still a conflict.
TEST_F(ConflictRecovery, AnEarlierRunningFixtureIsNotReusedAndKeepsTheConflict) {
    // Started before the check, this instance is not the one the check ends. The list at the end
    // must hold exactly this process, which shows both that it survived and that the check's own
    // instance is gone.
    const pid_t earlier = launch(SimDesktopFixtures::conflictFixture, false);
    const auto outcome = runMode(option, conflictEnvironment());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, failureLine("退出后仍保留 Fenrask 冲突"));
    EXPECT_EQ(runningFixtures(), std::vector<pid_t>{earlier});
}

TEST_F(ConflictRecovery, WithoutTheFixtureVariableNothingIsOpened) {
    const auto outcome = runMode(option);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, failureLine("缺少 TAVRIN_FENRASK_FIXTURE"));
    EXPECT_TRUE(runningFixtures().empty());
}

TEST_F(ConflictRecovery, AFixtureThatOutlastsThreeSecondsAfterTheForcedQuitFails) {
    // The exit delay of 5000 has to stay longer than the check's three-second wait, or the fixture
    // would be gone in time and the run would pass. The fixture still exits in the end, which the
    // last line waits for.
    control({"exit-delay", std::string(SimDesktopFixtures::conflictFixture), "5000"});
    const auto outcome = runMode(option, conflictEnvironment());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, failureLine("Fenrask fixture 未退出"));
    EXPECT_TRUE(noFixtureRuns());
}

TEST_F(ConflictRecovery, ASimulatedConflictOutlivesTheFixtureAndFailsTheRecovery) {
    // Started directly because the simulation switch has to go along with the mode's option. The
    // conflict no longer depends on a process, so it remains after the fixture exits and gives the
    // same message as an earlier running instance.
    auto &process = start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"),
                          {option, "--simulate-fenrask-conflict"}, conflictEnvironment());
    const auto outcome = finish(process);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, failureLine("退出后仍保留 Fenrask 冲突"));
    EXPECT_TRUE(noFixtureRuns());
}

TEST_F(ConflictRecovery, AnApplicationOutsideTheConflictListIsNotTakenForTheStandaloneSwitcher) {
    const auto outcome = runMode(
        option, {{"TAVRIN_FENRASK_FIXTURE", "/" + std::string(SimDesktopFixtures::actionFixtureBundle)}});
    // The application opened is a real fixture, but not one that counts as a conflict, so the run
    // fails at detection, before any recovery is judged.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, failureLine("未检测到运行中的 Fenrask fixture"));
}

} // namespace ConflictRecoveryTests
