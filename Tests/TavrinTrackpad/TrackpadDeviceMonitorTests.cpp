/*
 * Checks that a burst of device notices leads to one debounced call, and that stopping or
 * destroying the monitor cancels a call still pending. Devices are added to and removed from a
 * fake registry, `settle` passes the notices on, and the monitor's callback raises a counter. As
 * the debounce runs in real time, a test that expects no call must wait it out before reading the
 * counter.
 */
#include "Tavrin/Trackpad/TrackpadDeviceMonitor.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

namespace {

using Tavrin::TrackpadDeviceMonitor;
using TestSupport::waitFor;

class TrackpadDeviceMonitorTest : public testing::Test {
protected:
    void SetUp() override { desktop.setAutoSettle(true); }

    // Lets every queued notice and a debounce that could follow it run.
    void quiet() {
        QElapsedTimer clock;
        clock.start();
        // Waiting for more than two debounce periods covers a late notice plus the debounce it
        // starts.
        waitFor([&] { return clock.elapsed() > 2 * TrackpadDeviceMonitor::debounceMs; },
                std::chrono::seconds(2));
    }

    PlatformFakes::FakeDesktop desktop;
    PlatformFakes::FakeDeviceNotifications &registry = *desktop.deviceNotifications();
    int calls = 0;
    // The monitor is declared last because it uses the registry and the counter, and so it is
    // destroyed before them.
    TrackpadDeviceMonitor monitor{&registry, [this] { ++calls; }};
};

TEST_F(TrackpadDeviceMonitorTest, PresentDevicesCauseNoCallAndABurstCausesOneAfterTheLastNotice) {
    registry.add(TrackpadDeviceMonitor::serviceClass);
    monitor.start();
    quiet();
    EXPECT_EQ(calls, 0);

    const auto plugged = registry.add(TrackpadDeviceMonitor::serviceClass);
    desktop.settle();
    QThread::msleep(200);
    registry.remove(plugged);
    desktop.settle();
    // Timing starts at the removal, so a debounce still counted from the arrival 200 ms earlier
    // would end too soon. The 20 ms below allow for timer tolerance.
    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    EXPECT_GE(sinceRemoval.elapsed(), TrackpadDeviceMonitor::debounceMs - 20);
    quiet();
    EXPECT_EQ(calls, 1);

    registry.add("AppleUSBDevice");
    quiet();
    EXPECT_EQ(calls, 1) << "other classes are not followed";
}

TEST_F(TrackpadDeviceMonitorTest, StopDropsAPendingCallAndStartingTwiceKeepsOnePort) {
    monitor.start();
    monitor.start();
    EXPECT_EQ(registry.livePorts(), 1);
    registry.add(TrackpadDeviceMonitor::serviceClass);
    desktop.settle();
    monitor.stop();
    quiet();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(registry.livePorts(), 0);
}

TEST_F(TrackpadDeviceMonitorTest, ReleasingTheMonitorStopsIt) {
    {
        TrackpadDeviceMonitor released(&registry, [this] { ++calls; });
        released.start();
        registry.add(TrackpadDeviceMonitor::serviceClass);
        desktop.settle();
    }
    quiet();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(registry.livePorts(), 0);
}

TEST_F(TrackpadDeviceMonitorTest, APartThatCannotBeMadeStaysSilent) {
    registry.failPortCreation();
    monitor.start();
    registry.add(TrackpadDeviceMonitor::serviceClass);
    quiet();
    EXPECT_EQ(calls, 0) << "no port";

    registry.failArming(Platform::ServiceMatchedNotification);
    // Starting again after the failed port must work. This time only arrivals fail to arm, so the
    // removal below still produces a call.
    monitor.start();
    const auto plugged = registry.add(TrackpadDeviceMonitor::serviceClass);
    quiet();
    EXPECT_EQ(calls, 0) << "arrivals are not armed";
    registry.remove(plugged);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));

    TrackpadDeviceMonitor withoutRegistry(nullptr, [this] { ++calls; });
    withoutRegistry.start();
    withoutRegistry.stop();
}

} // namespace
