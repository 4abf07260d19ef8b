// Registry notifications as a device monitor uses them: arm both types, drain, then hear changes.
#include "Platform/Fakes/FakeDesktop.h"

#include <gtest/gtest.h>

using namespace Platform;
using PlatformFakes::FakeDesktop;

namespace {

const std::string Trackpads = "AppleMultitouchDevice";

// Reads until next() gives an entry that tests false, so zero can never stand for a device.
// Reading to the end also arms the notification again, which is why callers use this even when
// they ignore the result.
std::vector<RegistryEntry> drain(DeviceIterator &iterator) {
    std::vector<RegistryEntry> entries;
    while (const RegistryEntry entry = iterator.next())
        entries.push_back(entry);
    return entries;
}

// Holds one port with room for a matched and a terminated notification. The iterators are declared
// after the port, so they are destroyed before it, and the desktop goes last.
class DeviceNotificationsTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    PlatformFakes::FakeDeviceNotifications &registry = *desktop.deviceNotifications();
    std::unique_ptr<DeviceNotificationPort> port = registry.createPort();
    // Keeping these alive keeps the notifications alive: releasing an iterator silences it, even
    // for a change that has already happened.
    std::unique_ptr<DeviceIterator> matched, terminated;
    std::vector<std::string> heard; // "<type> <entries…>" per callback

    // Arms one notification and, when `drainNow`, drains it as a monitor does at start.
    std::int32_t arm(const char *type, std::unique_ptr<DeviceIterator> &iterator, bool drainNow = true) {
        // The callback drains the iterator it is given, which both collects the entries for the
        // line and arms the notification for the next change. Entries 5 and 6 arriving together
        // would give "IOServiceMatched 5 6".
        const std::int32_t result = port->addMatchingNotification(
            type, Trackpads,
            [this, type](DeviceIterator &it) {
                std::string line = type;
                for (const RegistryEntry entry : drain(it))
                    line += " " + std::to_string(entry);
                heard.push_back(line);
            },
            iterator);
        // Only a successful call may be drained, since a failed one can leave the iterator null.
        if (result == IOReturnSuccess && drainNow)
            drain(*iterator);
        return result;
    }
    std::string name(RegistryEntry entry) const { return std::to_string(entry); }
};

TEST_F(DeviceNotificationsTest, PresentDevicesAreHeldNotAnnouncedAndLaterChangesCallBackInOrder) {
    const RegistryEntry present = registry.add(Trackpads);
    ASSERT_TRUE(port);
    // Left undrained so that the test can read the device already present; the drain further down
    // is what arms this notification.
    ASSERT_EQ(arm(ServiceMatchedNotification, matched, false), IOReturnSuccess);
    ASSERT_EQ(arm(ServiceTerminatedNotification, terminated), IOReturnSuccess);
    EXPECT_EQ(drain(*matched), std::vector<RegistryEntry>{present}) << "arming hands out what is there";
    desktop.settle();
    EXPECT_TRUE(heard.empty());

    // Unplug and re-plug in one burst: one call per notification, on the next settle.
    registry.remove(present);
    const RegistryEntry again = registry.add(Trackpads);
    // Another device class, which must not show up in the matched line.
    registry.add("AppleUSBDevice");
    EXPECT_TRUE(heard.empty()) << "callbacks run on the main loop, never inside the change";
    desktop.settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"IOServiceTerminate " + name(present),
                                               "IOServiceMatched " + name(again)}));
}

TEST_F(DeviceNotificationsTest, ChangesCollectedBeforeTheCallbackRanReachItInOneCall) {
    ASSERT_EQ(arm(ServiceMatchedNotification, matched), IOReturnSuccess);
    const RegistryEntry first = registry.add(Trackpads);
    const RegistryEntry second = registry.add(Trackpads);
    desktop.settle();
    // Both devices arrive in one call, so a callback that took a single entry would miss the
    // second.
    EXPECT_EQ(heard, std::vector<std::string>{"IOServiceMatched " + name(first) + " " + name(second)});
}

TEST_F(DeviceNotificationsTest, AnUndrainedIteratorIsNotArmed) {
    std::unique_ptr<DeviceIterator> lazy;
    int calls = 0;
    ASSERT_EQ(port->addMatchingNotification(
                  ServiceMatchedNotification, Trackpads, [&](DeviceIterator &) { ++calls; }, lazy),
              IOReturnSuccess);
    registry.add(Trackpads);
    desktop.settle();
    EXPECT_EQ(calls, 0);
    // Throws away the first device and arms the notification. The second device then causes the
    // one call, whose callback reads nothing, so the third goes unannounced.
    drain(*lazy);
    registry.add(Trackpads);
    desktop.settle();
    EXPECT_EQ(calls, 1);
    registry.add(Trackpads);
    desktop.settle();
    EXPECT_EQ(calls, 1) << "the callback did not drain, so the notification stays disarmed";
}

TEST_F(DeviceNotificationsTest, ReleasingDropsNoticesAlreadyOnTheirWay) {
    ASSERT_EQ(arm(ServiceMatchedNotification, matched), IOReturnSuccess);
    ASSERT_EQ(arm(ServiceTerminatedNotification, terminated), IOReturnSuccess);
    const RegistryEntry device = registry.add(Trackpads);
    // Released after the device was added but before the desktop settles, so a notice is pending
    // at this moment.
    matched.reset();
    desktop.settle();
    EXPECT_TRUE(heard.empty());

    registry.remove(device);
    port.reset(); // the iterator outlives the port here; it must not call back
    desktop.settle();
    EXPECT_TRUE(heard.empty());
    // The port counts as gone although an iterator made from it still exists; releasing that
    // iterator afterwards must do no harm.
    EXPECT_EQ(registry.livePorts(), 0);
    terminated.reset();
}

TEST_F(DeviceNotificationsTest, FailuresLeaveOnlyThatPartSilent) {
    registry.failArming(ServiceMatchedNotification);
    EXPECT_EQ(arm(ServiceMatchedNotification, matched), IOReturnError);
    EXPECT_FALSE(matched);
    ASSERT_EQ(arm(ServiceTerminatedNotification, terminated), IOReturnSuccess);
    // A type the registry does not know is a bad argument, unlike the scripted failure above,
    // which is a general error.
    EXPECT_EQ(arm("IOServicePublish", matched), IOReturnBadArgument);
    const RegistryEntry device = registry.add(Trackpads);
    registry.remove(device);
    desktop.settle();
    // Adding the device leaves no line, as no matched notification was armed; only its removal is
    // heard.
    EXPECT_EQ(heard, std::vector<std::string>{"IOServiceTerminate " + name(device)});

    // Lasts for one attempt: the next port is null and the one after it is created.
    registry.failPortCreation();
    EXPECT_EQ(registry.createPort(), nullptr);
    EXPECT_NE(registry.createPort(), nullptr);
}

} // namespace
