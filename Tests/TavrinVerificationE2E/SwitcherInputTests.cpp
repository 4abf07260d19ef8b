#include "VerificationSession.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SwitcherInputTests {

namespace {

constexpr auto option = "--verify-app-switcher-input";

} // namespace

class SwitcherInput : public VerificationSession {};

TEST_F(SwitcherInput, CommandTabIsDecidedWhileTheMainThreadIsBlockedAndItsActionsArriveInOrderAfterwards) {
    const auto outcome = runMode(option);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines,
              std::vector<std::string>{
                  "APP SWITCHER INPUT VERIFY PASS: Command-Tab intercepted while main thread was busy"});
    EXPECT_EQ(outcome.errors, "");
    expectUserFilesUntouched();
}

// A layout whose key code 3 types G, not F.
class SwitcherInputOnAnotherLayout : public SwitcherInput {
protected:
    nlohmann::json sessionConfiguration() const override {
        auto configuration = SwitcherInput::sessionConfiguration();
        configuration["layout"] = "azerty";
        return configuration;
    }
};

TEST_F(SwitcherInputOnAnotherLayout, TheLetterFollowsTheLayoutAndTheOrderCheckFails) {
    const auto outcome = runMode(option);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "APP SWITCHER INPUT VERIFY FAILED: 应用切换动作顺序错误：actions=[tab, "
                              "letter(G), release], open=false\n");
}

} // namespace SwitcherInputTests
