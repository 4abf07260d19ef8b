#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

// A service of the I/O registry, as an iterator yields it; 0 is none.
using RegistryEntry = std::uint64_t;

// The notification types of `addMatchingNotification`.
inline constexpr const char *ServiceMatchedNotification = "IOServiceMatched";
inline constexpr const char *ServiceTerminatedNotification = "IOServiceTerminate";

// IOReturn codes the notifications answer with.
inline constexpr std::int32_t IOReturnSuccess = 0;
inline constexpr std::int32_t IOReturnError = static_cast<std::int32_t>(0xE00002BC);
inline constexpr std::int32_t IOReturnBadArgument = static_cast<std::int32_t>(0xE00002C2);

// The services one matching notification collected. Releasing it (destroying the object) ends the
// notification.
class DeviceIterator {
public:
    virtual ~DeviceIterator() = default;
    // The next service, or 0 once every collected one was taken. Taking the last one arms the
    // notification: the next matching change calls its callback; until then changes only collect.
    virtual RegistryEntry next() = 0;
};

// A notification port on the main thread. Destroying it ends every notification added to it, and
// callbacks already on their way are dropped.
class DeviceNotificationPort {
public:
    virtual ~DeviceNotificationPort() = default;
    // Adds a notification of `type` (ServiceMatchedNotification or ServiceTerminatedNotification)
    // for services of `serviceClass`. On success (IOReturnSuccess) `iterator` is set and holds the
    // services that match now ("IOServiceMatched"; none for "IOServiceTerminate"), not yet armed;
    // `callback` then runs on the thread that created the port with that iterator whenever the
    // armed notification sees a change. On failure the IOReturn, and `iterator` stays empty.
    virtual std::int32_t addMatchingNotification(const std::string &type, const std::string &serviceClass,
                                                 std::function<void(DeviceIterator &)> callback,
                                                 std::unique_ptr<DeviceIterator> &iterator) = 0;
};

// Registry notifications: services that appear in or leave the I/O registry.
class DeviceNotifications {
public:
    virtual ~DeviceNotifications() = default;
    // A port whose callbacks run on the calling thread's event loop; null when none can be made.
    virtual std::unique_ptr<DeviceNotificationPort> createPort() = 0;
};

} // namespace Platform
