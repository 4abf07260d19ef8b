#pragma once

#include "Platform/DeviceNotifications.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace Tavrin {

// Tells the trackpad store that multitouch devices came or went: registry notifications of
// "AppleMultitouchDevice" services being matched or terminated, a burst of them collapsed into one
// `changed` call 0.5 s after the last. The devices present at start cause no call; `changed`
// carries no detail (the receiver re-reads the device list itself).
//
// A port that cannot be made, or a notification that cannot be armed, leaves that part silent:
// the store's reconnect timer still covers a missing device.
//
// Threading: main thread only; the port and the debounce timer deliver there.
class TrackpadDeviceMonitor {
public:
    static constexpr const char *serviceClass = "AppleMultitouchDevice";
    static constexpr int debounceMs = 500;

    // `registry` may be null (a desktop without registry notifications): the monitor stays silent.
    TrackpadDeviceMonitor(Platform::DeviceNotifications *registry, std::function<void()> changed);
    ~TrackpadDeviceMonitor();
    TrackpadDeviceMonitor(const TrackpadDeviceMonitor &) = delete;
    TrackpadDeviceMonitor &operator=(const TrackpadDeviceMonitor &) = delete;

    // Stops first, so ports are never doubled.
    void start();
    // Drops a pending call. Safe at any time.
    void stop();

private:
    void arm(const char *type, std::unique_ptr<Platform::DeviceIterator> &iterator);
    static void drain(Platform::DeviceIterator &iterator);

    Platform::DeviceNotifications *registry_;
    std::unique_ptr<Platform::DeviceNotificationPort> port_;
    std::unique_ptr<Platform::DeviceIterator> added_;
    std::unique_ptr<Platform::DeviceIterator> removed_;
    QTimer pending_;
    std::function<void()> changed_;
};

} // namespace Tavrin
