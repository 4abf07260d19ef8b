/*
 * Checks the fake desktop's HID side: virtual devices that become ready and take reports, and
 * managers that receive matching values. Activation and delivery take effect in `settle`, so the
 * order of the calls around it is part of what is tested.
 */
#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

using namespace Platform;
using PlatformFakes::FakeDesktop;

namespace {

TEST(HidFake, VirtualDevicesActivateOnSettleAndRecordReports) {
    FakeDesktop desktop;
    Platform::Desktop &platform = desktop;
    ASSERT_EQ(platform.hid(), desktop.hid());
    auto &hid = *desktop.hid();

    VirtualHidProperties properties;
    properties.product = "Virtual Keyboard";
    int readies = 0;
    auto device = hid.createVirtualDevice(properties, [&] { ++readies; });
    ASSERT_TRUE(device);
    std::vector<bool> answers;
    // Sent before the device is active, so it is answered false and never recorded.
    device->dispatchInputReport({1, 2}, 10, [&](bool ok) { answers.push_back(ok); });
    EXPECT_FALSE(device->isReady());
    desktop.settle();
    EXPECT_TRUE(device->isReady());
    EXPECT_EQ(readies, 1);

    // The drop covers one report: {3} is answered false, {4} goes through, and {4} with its time
    // 30 is the only entry in the record.
    hid.dropNextReports(1);
    device->dispatchInputReport({3}, 20, [&](bool ok) { answers.push_back(ok); });
    device->dispatchInputReport({4}, 30, [&](bool ok) { answers.push_back(ok); });
    desktop.settle();
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true})) << "inactive, dropped, dispatched";
    const auto record = hid.devices().at(0);
    EXPECT_EQ(record->properties.product, "Virtual Keyboard");
    EXPECT_EQ(record->reports, (std::vector<std::vector<std::uint8_t>>{{4}}));
    EXPECT_EQ(record->timestamps, (std::vector<std::uint64_t>{30}));
    // The record outlives the device, so the release can still be seen after the reset.
    device.reset();
    EXPECT_TRUE(record->released);

    hid.setHoldsActivation(true);
    auto held = hid.createVirtualDevice(properties, [&] { ++readies; });
    desktop.settle();
    EXPECT_FALSE(held->isReady());
    // Index 1 is the second device created; while activation is held, settling alone does not make
    // it ready.
    hid.activate(1);
    desktop.settle();
    EXPECT_TRUE(held->isReady());
    EXPECT_EQ(readies, 2);

    hid.setRefusesDevices(true);
    EXPECT_FALSE(hid.createVirtualDevice(properties, {}));
}

TEST(HidFake, ManagersGetMatchingValuesUntilReleased) {
    FakeDesktop desktop;
    auto &hid = *desktop.hid();
    std::vector<std::int64_t> seen;
    std::unique_ptr<HidManager> manager;
    ASSERT_EQ(hid.openManager(
                  0x07, 0x39, [&](const HidValue &v) { seen.push_back(v.value); }, manager),
              0);
    ASSERT_TRUE(manager);

    hid.send({0, 0x07, 0x39, 1, "Keyboard"});
    // Differs from the opened pair in its second number, so it does not reach the callback and
    // `seen` ends as 1, 0.
    hid.send({0, 0x07, 0x04, 1, "Keyboard"});
    hid.send({0, 0x07, 0x39, 0, "Keyboard"});
    desktop.settle();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 0}));

    hid.send({0, 0x07, 0x39, 1, {}});
    // The release must come between `send` and `settle`, so that a value is still queued when the
    // manager goes.
    manager.reset();
    desktop.settle();
    EXPECT_EQ(seen.size(), 2u) << "a released manager hears nothing, even what was queued";
    EXPECT_EQ(hid.liveManagers(), 0);

    // The refused open returns the given status unchanged and leaves the pointer empty.
    hid.failNextOpen(static_cast<std::int32_t>(0xE00002C5));
    std::unique_ptr<HidManager> refused;
    EXPECT_EQ(hid.openManager(
                  0x07, 0x39, [](const HidValue &) {}, refused),
              static_cast<std::int32_t>(0xE00002C5));
    EXPECT_FALSE(refused);
}

} // namespace
