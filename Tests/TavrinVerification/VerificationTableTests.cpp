#include "Tavrin/Shell/LaunchOptions.h"
#include "Tavrin/Verification/FinderWindowActionVerification.h"
#include "Tavrin/Verification/Verification.h"

#include <gtest/gtest.h>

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

// The probe answers to each of its three options alone, in the probe's place of the table.
TEST(VerificationTable, EachOptionOfTheProbeIsAModeOfItsOwn) {
    EXPECT_EQ(selected({"--session-status"}), "--session-status");
    EXPECT_EQ(selected({"--inspect-target", "--verify-runtime"}), "--inspect-target");
    EXPECT_EQ(selected({"--verify-runtime", "--verify-row"}), "--verify-row");
    EXPECT_EQ(selected({"--verify-runtime", "--verify-virtual-fn"}), "--verify-virtual-fn");
    EXPECT_EQ(selected({"--verify-global-shortcuts", "--session-status"}), "--session-status");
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
