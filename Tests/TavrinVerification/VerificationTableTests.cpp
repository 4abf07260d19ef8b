#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Verification/Actions/FinderWindowActionVerification.h"
#include "Tavrin/Verification/Verification.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::FinderWindowActionVerification;
using Tavrin::LaunchOptions;
using Tavrin::Verification;

// The name of the launch mode the delegate runs for these arguments; empty for a normal start.
std::string selected(std::vector<std::string> arguments) {
    const auto mode = LaunchOptions(std::move(arguments)).launchMode();
    return mode ? std::string(mode->name) : "";
}

} // namespace

// Of any two launch options on one command line the earlier in this order wins, whichever comes
// first in the arguments; every option of the probe stands in the probe's place.
TEST(VerificationTable, OfTwoOptionsTheEarlierModeWinsPairByPair) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> order{
        {{"--verify-finder-window-actions"}, "FinderWindowActionVerification"},
        {{"--verify-window-right-half"}, "WindowActionVerification"},
        {{"--verify-actions"}, "ActionRuntimeVerification"},
        {{"--verify-configuration-recovery"}, "ConfigurationRecoveryVerification"},
        {{"--verify-row", "--inspect-target", "--session-status"}, "RuntimeProbe"},
        {{"--verify-global-shortcuts"}, "GlobalShortcutVerification"},
        {{"--verify-virtual-fn"}, "VirtualKeyboardRuntimeVerification"},
        {{"--verify-runtime"}, "InputRuntimeVerification"},
        {{"--verify-mouse-gestures"}, "MouseGestureRuntimeVerification"},
        {{"--verify-app-switcher-input"}, "ApplicationSwitcherInputVerification"},
        {{"--verify-fenrask-conflict-recovery"}, "ApplicationSwitcherConflictVerification"},
    };
    ASSERT_EQ(LaunchOptions::launchModes().size(), order.size());
    for (std::size_t first = 0; first < order.size(); ++first) {
        for (const auto &option : order[first].first)
            EXPECT_EQ(selected({"Tavrin", option}), order[first].second) << option;
        for (std::size_t later = first + 1; later < order.size(); ++later)
            for (const auto &earlier : order[first].first)
                for (const auto &other : order[later].first) {
                    EXPECT_EQ(selected({"Tavrin", earlier, other}), order[first].second)
                        << earlier << " " << other;
                    EXPECT_EQ(selected({"Tavrin", other, earlier}), order[first].second)
                        << other << " " << earlier;
                }
    }
}

// Only a whole argument names a mode; the settings-window checks and a bare start select none.
TEST(VerificationTable, OnlyExactArgumentsSelectAMode) {
    EXPECT_EQ(selected({"Tavrin", "--verify-window-right-half=1", "--verify"}), "");
    EXPECT_EQ(selected({"Tavrin", "--verify-app-shortcuts", "--verify-runtime-"}), "");
    EXPECT_EQ(selected({"Tavrin"}), "");
}

// The delegate sets the policy from the shell's table of launch modes: both tables must agree.
TEST(VerificationTable, EachModeHasTheActivationPolicyOfTheShellsLaunchMode) {
    for (const auto &mode : Verification::modes()) {
        const auto launch = Tavrin::LaunchOptions({std::string(mode.option)}).launchMode();
        ASSERT_TRUE(launch) << mode.option;
        EXPECT_EQ(mode.activationPolicy, launch->policy) << mode.option;
    }
}

TEST(FinderWindowActionVerification, MatchesWithinThreePointsInclusiveAndWritesRectanglesWithADecimalPoint) {
    const SystemValues::BottomLeftRect a{0, 25, 720, 875};
    EXPECT_TRUE(FinderWindowActionVerification::matches(a, {3, 25, 720, 875}, 3.0));
    EXPECT_TRUE(FinderWindowActionVerification::matches(a, {0, 22, 723, 872}, 3.0));
    EXPECT_FALSE(FinderWindowActionVerification::matches(a, {0, 25, 723.5, 875}, 3.0));
    EXPECT_EQ(FinderWindowActionVerification::text(a), "(0.0, 25.0, 720.0, 875.0)");
    EXPECT_EQ(FinderWindowActionVerification::text({12.5, -3, 1440, 0.25}), "(12.5, -3.0, 1440.0, 0.25)");
}
