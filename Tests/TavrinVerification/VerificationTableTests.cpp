#include "Tavrin/Shell/LaunchOptions.h"
#include "Tavrin/Verification/FinderWindowActionVerification.h"
#include "Tavrin/Verification/Verification.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Tavrin::FinderWindowActionVerification;
using Tavrin::Verification;

std::string selected(const std::vector<std::string> &arguments) {
    const auto *mode = Verification::select(arguments);
    return mode ? std::string(mode->option) : "";
}

} // namespace

TEST(VerificationTable, TheFirstModeInTableOrderWinsAndOnlyExactArgumentsCount) {
    EXPECT_EQ(selected({"--verify-configuration-recovery", "--verify-finder-window-actions"}),
              "--verify-finder-window-actions");
    EXPECT_EQ(selected({"--verify-configuration-recovery", "--verify-window-right-half"}),
              "--verify-window-right-half");
    EXPECT_EQ(selected({"--verify-window-right-half=1", "--verify"}), "");
    EXPECT_EQ(selected({}), "");
}

// The program's entry starts each mode under the shell's name for its option; both tables must
// agree on the policy and on the order in which options win.
TEST(VerificationTable, EveryModeIsTheShellsLaunchModeForItsOptionWithTheSamePolicyAndRank) {
    const auto launchModes = Tavrin::LaunchOptions::launchModes();
    std::ptrdiff_t previous = -1;
    for (const auto &mode : Verification::modes()) {
        const auto launch = std::ranges::find_if(launchModes, [&](const auto &launchMode) {
            return std::ranges::find(launchMode.options, mode.option) != launchMode.options.end();
        });
        ASSERT_NE(launch, launchModes.end()) << mode.option;
        EXPECT_EQ(mode.activationPolicy, launch->policy) << mode.option;
        EXPECT_GT(launch - launchModes.begin(), previous) << mode.option;
        previous = launch - launchModes.begin();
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
