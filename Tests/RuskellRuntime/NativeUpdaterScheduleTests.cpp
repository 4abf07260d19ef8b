/*
 * Drives the updater's automatic checks without real waiting, counting manifest requests, pending
 * timers and alerts. Two clocks are involved: advance moves the schedule that starts checks, while
 * now_ is raised by hand, in seconds, for the daily limit on prompts.
 */
#include "UpdaterFixture.h"

namespace Ruskell {
namespace {

using namespace std::chrono_literals;
using Kind = NativeUpdateState::Kind;

const std::string switchKey = "NativeUpdater.tavrin.automaticallyChecksForUpdates";

TEST_F(UpdaterFixture, AFreshInstallationSchedulesNothing) {
    serveManifest(manifest());
    updater_.startAutomaticChecks();
    EXPECT_EQ(schedule_->pending(), 0u);
    EXPECT_EQ(updater_.statusText(), "自动提示新版已关闭");
    // Longer than both the four-second delay and the six-hour interval.
    advance(7h);
    EXPECT_EQ(manifestRequests(), 0);
}

TEST_F(UpdaterFixture, TheSwitchChecksFourSecondsLaterThenEverySixHours) {
    serveManifest(manifest(40));
    updater_.startAutomaticChecks();
    updater_.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(defaults_.boolean(switchKey));
    advance(3999ms);
    EXPECT_EQ(manifestRequests(), 0);
    advance(1ms);
    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_EQ(updater_.statusText(), "已经是最新版本");
    // The interval counts from switching on, not from the first check: 4 s + (6 h - 4 s - 1 ms) +
    // 1 ms = 6 h.
    advance(6h - 4s - 1ms);
    EXPECT_EQ(manifestRequests(), 1);
    advance(1ms);
    EXPECT_EQ(manifestRequests(), 2);
    advance(6h);
    EXPECT_EQ(manifestRequests(), 3);
    updater_.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(schedule_->pending(), 0u);
    advance(12h);
    EXPECT_EQ(manifestRequests(), 3);
}

TEST_F(UpdaterFixture, NothingIsScheduledBeforeStartOrForTheSameValue) {
    updater_.setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(schedule_->pending(), 0u);
    updater_.startAutomaticChecks();
    // One for the first check and one for the six-hourly repeat.
    EXPECT_EQ(schedule_->pending(), 2u);
    // With the stored value gone, any write by the next call would bring the key back.
    defaults_.remove(switchKey);
    updater_.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(defaults_.object(switchKey)); // the same value writes nothing
}

// An automatic check prompts for a build once a day at most; another build prompts at once.
TEST_F(UpdaterFixture, AutomaticPromptsForABuildWaitADay) {
    updater_.setAutomaticallyChecksForUpdates(true);
    serveManifest(manifest(41));
    for (int i = 0; i < 3; ++i)
        desktop_.alerts().answer(1); // later
    // Returns the total of alerts so far, so an unchanged number means no prompt.
    const auto automaticCheck = [&] {
        updater_.checkForUpdates(false);
        advance(0ms);
        return desktop_.alerts().requests().size();
    };
    EXPECT_EQ(automaticCheck(), 1u);
    // One second short of 86400: the build is still found, but not prompted for.
    now_ += 86399;
    EXPECT_EQ(automaticCheck(), 1u);
    EXPECT_EQ(updater_.state(), (NativeUpdateState{Kind::available, "2.0"}));
    now_ += 1;
    EXPECT_EQ(automaticCheck(), 2u);
    // The clock stands still here, so only the new build number can lift the limit.
    serveManifest(manifest(42));
    EXPECT_EQ(automaticCheck(), 3u);
}

} // namespace
} // namespace Ruskell
