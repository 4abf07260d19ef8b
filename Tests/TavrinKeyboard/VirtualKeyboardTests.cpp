/*
 * Checks the virtual keyboard that sends a bare Fn as a device report, using a fake HID layer
 * whose activation and failures the tests control. A post is accepted once the device is ready,
 * sends one report and leaves an expectation, which the echoed key event later uses up. An
 * expectation also ends by expiring or when its report fails, and a failure runs the caller's
 * fallback.
 */
#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using LunketCore::Shortcut;
using Tavrin::VirtualKeyboard;
using ::testing::ElementsAre;
namespace KeyCode = SystemValues::KeyCode;

namespace {

class VirtualKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.settings().version = {15, 0, 0};
        // The device is created by start() but stays unready until becomeReady(), which lets a
        // test look at the time in between.
        desktop.hid()->setHoldsActivation(true);
    }
    // The one device becomes ready.
    void becomeReady() {
        desktop.hid()->activate(0);
        desktop.settle();
    }
    const std::vector<std::vector<std::uint8_t>> &reports() {
        return desktop.hid()->devices().at(0)->reports;
    }

    // Declared before the keyboard, which is built from it, so the desktop is also destroyed after
    // it.
    PlatformFakes::FakeDesktop desktop;
    VirtualKeyboard keyboard{desktop, "com.example.tavrin.virtual-keyboard"};
    const Shortcut fn{KeyCode::Function, 0, "fn"};
};

TEST_F(VirtualKeyboardTest, TakesABareFnOnlyOnceTheDeviceIsReady) {
    keyboard.start();
    ASSERT_EQ(desktop.hid()->devices().size(), 1u);
    const auto &properties = desktop.hid()->devices()[0]->properties;
    EXPECT_EQ(properties.descriptor.size(), 84u);
    EXPECT_EQ(properties.vendorID, 0x05ACu);
    EXPECT_EQ(properties.productID, 0x024Fu);
    EXPECT_EQ(properties.uniqueID, "com.example.tavrin.virtual-keyboard");
    // A refused post returns false, which tells the caller that this key was not taken.
    EXPECT_FALSE(keyboard.post(fn, true, {}));
    becomeReady();
    EXPECT_FALSE(
        keyboard.post(Shortcut(KeyCode::Function, SystemValues::EventFlag::Command, "fn"), true, {}));
    EXPECT_FALSE(keyboard.post(Shortcut(KeyCode::Escape, 0, "⎋"), true, {}));
    EXPECT_TRUE(keyboard.post(fn, true, {}));
    // The three refused posts left no report behind.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], VirtualKeyboard::functionReport(true));
}

TEST_F(VirtualKeyboardTest, NothingBeforeVersionFifteen) {
    desktop.settings().version = {14, 6, 0};
    keyboard.start();
    EXPECT_TRUE(desktop.hid()->devices().empty());
    EXPECT_FALSE(keyboard.post(fn, true, {}));
}

TEST_F(VirtualKeyboardTest, ReportsLeaveInPostOrderAndTheirEchoesAreConsumedOnce) {
    keyboard.start();
    becomeReady();
    keyboard.post(fn, true, {});
    keyboard.post(fn, false, {});
    std::vector<int> usages;
    for (const auto &report : reports())
        usages.push_back(report[1]);
    // The second byte of a report tells the two apart: 3 while Fn is down, 0 once it is up.
    EXPECT_THAT(usages, ElementsAre(3, 0));
    // The release is asked for first although it was posted second: echoes are matched by
    // direction, not by order, and each expectation works once.
    EXPECT_TRUE(keyboard.consumesExpectedEvent(KeyCode::Function, false));
    EXPECT_TRUE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

TEST_F(VirtualKeyboardTest, AnExpectationExpiresAfterOneSecond) {
    keyboard.start();
    becomeReady();
    keyboard.post(fn, true, {});
    // Just past the limit. A late Fn press has to count as the user's own, not as an echo.
    desktop.clock().advance(1.001);
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

TEST_F(VirtualKeyboardTest, AFailedReportWithdrawsItsExpectationAndFallsBack) {
    keyboard.start();
    becomeReady();
    int fallbacks = 0;
    desktop.hid()->dropNextReports(1);
    keyboard.post(fn, true, [&] { ++fallbacks; });
    keyboard.stop(); // in flight while stopped: the fallback still runs
    desktop.settle();
    EXPECT_EQ(fallbacks, 1);
    // The clock has not moved since the post, so expiry cannot be the reason that the expectation
    // is gone.
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

} // namespace
