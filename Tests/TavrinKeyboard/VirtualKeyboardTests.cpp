#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using LunketCore::Shortcut;
using Tavrin::VirtualKeyboard;
using ::testing::ElementsAre;
namespace KeyCode = SystemValues::KeyCode;

namespace {

// A HID system whose one virtual device becomes ready and dispatches when the test says.
class ScriptedHid : public Platform::Hid {
public:
    struct Dispatch {
        std::vector<std::uint8_t> report;
        std::function<void(bool)> done;
    };
    class Device : public Platform::VirtualHidDevice {
    public:
        explicit Device(ScriptedHid &hid) : hid_(hid) {}
        bool isReady() const override { return hid_.ready; }
        void dispatchInputReport(std::vector<std::uint8_t> report, std::uint64_t,
                                 std::function<void(bool)> done) override {
            hid_.dispatches.push_back({std::move(report), std::move(done)});
        }

    private:
        ScriptedHid &hid_;
    };

    std::unique_ptr<Platform::VirtualHidDevice>
    createVirtualDevice(const Platform::VirtualHidProperties &properties,
                        std::function<void()> onReady) override {
        created.push_back(properties);
        readyCallback = std::move(onReady);
        return std::make_unique<Device>(*this);
    }
    std::int32_t openManager(std::uint32_t, std::uint32_t, std::function<void(const Platform::HidValue &)>,
                             std::unique_ptr<Platform::HidManager> &) override {
        return -1;
    }
    void becomeReady() {
        ready = true;
        readyCallback();
    }

    bool ready = false;
    std::function<void()> readyCallback;
    std::vector<Platform::VirtualHidProperties> created;
    std::vector<Dispatch> dispatches;
};

class HidDesktop : public PlatformFakes::FakeDesktop {
public:
    ScriptedHid *hid() override { return &scripted; }
    ScriptedHid scripted;
};

class VirtualKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { desktop.settings().version = {15, 0, 0}; }

    HidDesktop desktop;
    VirtualKeyboard keyboard{desktop, "com.example.tavrin.virtual-keyboard"};
    const Shortcut fn{KeyCode::Function, 0, "fn"};
};

TEST_F(VirtualKeyboardTest, TakesABareFnOnlyOnceTheDeviceIsReady) {
    keyboard.start();
    ASSERT_EQ(desktop.scripted.created.size(), 1u);
    const auto &properties = desktop.scripted.created[0];
    EXPECT_EQ(properties.descriptor.size(), 84u);
    EXPECT_EQ(properties.vendorID, 0x05ACu);
    EXPECT_EQ(properties.productID, 0x024Fu);
    EXPECT_EQ(properties.uniqueID, "com.example.tavrin.virtual-keyboard");
    EXPECT_FALSE(keyboard.post(fn, true, {}));
    desktop.scripted.becomeReady();
    EXPECT_FALSE(
        keyboard.post(Shortcut(KeyCode::Function, SystemValues::EventFlag::Command, "fn"), true, {}));
    EXPECT_FALSE(keyboard.post(Shortcut(KeyCode::Escape, 0, "⎋"), true, {}));
    EXPECT_TRUE(keyboard.post(fn, true, {}));
    ASSERT_EQ(desktop.scripted.dispatches.size(), 1u);
    EXPECT_EQ(desktop.scripted.dispatches[0].report, VirtualKeyboard::functionReport(true));
}

TEST_F(VirtualKeyboardTest, NothingBeforeVersionFifteen) {
    desktop.settings().version = {14, 6, 0};
    keyboard.start();
    EXPECT_TRUE(desktop.scripted.created.empty());
    EXPECT_FALSE(keyboard.post(fn, true, {}));
}

TEST_F(VirtualKeyboardTest, ReportsLeaveInPostOrderAndTheirEchoesAreConsumedOnce) {
    keyboard.start();
    desktop.scripted.becomeReady();
    keyboard.post(fn, true, {});
    keyboard.post(fn, false, {});
    std::vector<int> usages;
    for (const auto &dispatch : desktop.scripted.dispatches)
        usages.push_back(dispatch.report[1]);
    EXPECT_THAT(usages, ElementsAre(3, 0));
    EXPECT_TRUE(keyboard.consumesExpectedEvent(KeyCode::Function, false));
    EXPECT_TRUE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

TEST_F(VirtualKeyboardTest, AnExpectationExpiresAfterOneSecond) {
    keyboard.start();
    desktop.scripted.becomeReady();
    keyboard.post(fn, true, {});
    desktop.clock().advance(1.001);
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

TEST_F(VirtualKeyboardTest, AFailedReportWithdrawsItsExpectationAndFallsBack) {
    keyboard.start();
    desktop.scripted.becomeReady();
    int fallbacks = 0;
    keyboard.post(fn, true, [&] { ++fallbacks; });
    keyboard.stop(); // in flight while stopped: the fallback still runs
    desktop.scripted.dispatches[0].done(false);
    EXPECT_EQ(fallbacks, 1);
    EXPECT_FALSE(keyboard.consumesExpectedEvent(KeyCode::Function, true));
}

} // namespace
