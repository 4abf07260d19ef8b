#pragma once

#include "Platform/DeviceNotifications.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// A notification port with the registry's iterator rules, over any source of changes: the
// desktop's device table (ClientDeviceNotifications) or a test's table (the fake).
// - Arming hands out an iterator holding the services present; nothing calls back until the
//   iterator was drained once.
// - A change collects into every notification of its type and class; an armed notification then
//   posts one callback and is disarmed until drained again, so a burst collected before the
//   callback ran reaches it in one call.
// - A callback runs only if its iterator and the port still exist when it is due.
class DeviceNotificationsPort : public DeviceNotificationPort {
public:
    struct Armed {
        std::int32_t ioReturn = IOReturnSuccess;
        std::vector<RegistryEntry> present;
    };
    // Asks the source for a notification; called on the port's thread.
    using Arm = std::function<Armed(const std::string &type, const std::string &serviceClass)>;
    // Runs work later on the port's thread.
    using Post = std::function<void(std::function<void()>)>;
    // Hands a change to the port from any thread; does nothing once the port is gone.
    using Deliver =
        std::function<void(const std::string &type, const std::string &serviceClass, RegistryEntry)>;

    DeviceNotificationsPort(Arm arm, Post post);
    ~DeviceNotificationsPort() override;

    std::int32_t addMatchingNotification(const std::string &type, const std::string &serviceClass,
                                         std::function<void(DeviceIterator &)> callback,
                                         std::unique_ptr<DeviceIterator> &iterator) override;

    Deliver deliverer() const;

    struct State;

private:
    Arm arm_;
    std::shared_ptr<State> state_;
};

} // namespace Platform
