#pragma once

#include "Platform/DeviceNotifications.h"
#include "Platform/DeviceNotificationsPort.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;

// A registry of services within the fake. Adding or removing a service notifies every live
// port's notifications of its class; their callbacks run on the desktop's next settle. Main
// thread only.
class FakeDeviceNotifications : public Platform::DeviceNotifications {
public:
    explicit FakeDeviceNotifications(FakeDesktop &desktop) : desktop_(desktop) {}

    std::unique_ptr<Platform::DeviceNotificationPort> createPort() override;

    Platform::RegistryEntry add(const std::string &serviceClass);
    void remove(Platform::RegistryEntry entry);

    // Hooks: the next `times` port creations fail; the next `times` notifications of `type` fail
    // to arm with `ioReturn`.
    void failPortCreation(int times = 1) { failPorts_ = times; }
    void failArming(const std::string &type, std::int32_t ioReturn = Platform::IOReturnError, int times = 1);

    // Ports made and not yet destroyed.
    int livePorts() const;

private:
    struct Port {
        std::weak_ptr<bool> alive;
        Platform::DeviceNotificationsPort::Deliver deliver;
    };
    void notify(const std::string &type, const std::string &serviceClass, Platform::RegistryEntry entry);

    FakeDesktop &desktop_;
    std::map<Platform::RegistryEntry, std::string> services_; // entry -> class, in the order added
    Platform::RegistryEntry nextEntry_ = 0x100000c01;
    std::vector<Port> ports_;
    int failPorts_ = 0;
    std::map<std::string, std::pair<std::int32_t, int>> failArms_; // type -> IOReturn, times
};

} // namespace PlatformFakes
