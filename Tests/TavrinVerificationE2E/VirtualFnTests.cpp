#include "VerificationSession.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

constexpr auto virtualFnOption = "--verify-virtual-fn";

} // namespace

class VirtualFn : public VerificationSession {
protected:
    // The device goes with the check: the session lists no virtual keyboard once it has ended.
    bool deviceGone() {
        return TestSupport::waitFor([&] {
            return control({"hid", "list"}).dump().find("Tavrin Virtual Keyboard") == std::string::npos;
        });
    }
};

TEST_F(VirtualFn, AFnPressThroughTheVirtualDeviceReachesTheHidStreamAsABuiltInAppleKeyboard) {
    const auto outcome = runMode(virtualFnOption);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines,
              std::vector<std::string>{"VIRTUAL FN VERIFY PASS: built-in Apple HID identity and Fn down/up "
                                       "reached the HID event stream"});
    EXPECT_TRUE(deviceGone());
    expectUserFilesUntouched();
}

// A system without virtual devices: the device never becomes ready within its 21 attempts.
TEST_F(VirtualFn, ADeviceThatNeverBecomesReadyFails) {
    control({"config", "set", "osVersion", "\"14.0\""});
    const auto outcome = runMode(virtualFnOption);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"FAIL: virtual keyboard did not become ready"});
    EXPECT_TRUE(deviceGone());
}

// The device list from a tool that hangs (ended by the bound, not waited for) or that fails: the
// Fn events still arrive, but the identity is not shown, so the check fails with all
// three facts.
TEST_F(VirtualFn, ADeviceListThatHangsOrFailsLeavesTheIdentityUnproven) {
    const std::pair<const char *, const char *> faults[] = {{"hang", "30000"}, {"exit", "1"}};
    for (const auto &[fault, value] : faults) {
        control({"tool", "fault", "clear"});
        control({"tool", "fault", "hidutil", fault, value, "--match", "list"});
        const auto outcome = runMode(virtualFnOption);
        EXPECT_EQ(outcome.status, 1) << fault;
        EXPECT_EQ(outcome.lines,
                  std::vector<std::string>{"FAIL: fn=[true, false] fallbacks=0 appleBuiltIn=false"})
            << fault;
        EXPECT_TRUE(deviceGone());
    }
}
