#pragma once

#include "Platform/DeviceNotifications.h"

#include <string>

namespace Platform::Simulated {

// Registry notifications of the simulated desktop, over the session's device table. Each port is
// a connection of its own: destroying the port closes it, and the server forgets its watches.
class ClientDeviceNotifications : public DeviceNotifications {
public:
    // `socketPath`: the session's app socket.
    explicit ClientDeviceNotifications(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    std::unique_ptr<DeviceNotificationPort> createPort() override;

private:
    std::string socketPath_;
};

} // namespace Platform::Simulated
