/*
 * Simulates a service registry and the ports that listen to it. createPort() gives a port one
 * function that answers an arming request and one that queues callbacks on the desktop; the caller
 * owns the port, and the fake keeps just a weak token and its deliverer. add() and remove() change
 * the registry first and then notify the ports whose token is still alive.
 */
#include "Platform/Fakes/FakeDeviceNotifications.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <algorithm>

namespace PlatformFakes {

namespace {

class TrackedPort : public Platform::DeviceNotificationsPort {
public:
    using DeviceNotificationsPort::DeviceNotificationsPort;
    // Expires with the port, which tells the fake to stop using that port's deliverer.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<Platform::DeviceNotificationPort> FakeDeviceNotifications::createPort() {
    if (failPorts_ > 0) {
        --failPorts_;
        return nullptr;
    }
    // Both functions capture this fake, so a port must not use them once the fake is gone.
    auto port = std::make_unique<TrackedPort>(
        [this](const std::string &type, const std::string &serviceClass) {
            Platform::DeviceNotificationsPort::Armed armed;
            // A type with no scripted failure gets a new entry with times at 0, so arming goes on.
            if (auto &[code, times] = failArms_[type]; times > 0) {
                --times;
                armed.ioReturn = code;
                return armed;
            }
            if (type == Platform::ServiceMatchedNotification)
                for (const auto &[entry, ofClass] : services_)
                    if (ofClass == serviceClass)
                        armed.present.push_back(entry);
            return armed;
        },
        [this](std::function<void()> work) { desktop_.enqueue(std::move(work)); });
    ports_.push_back({port->alive, port->deliverer()});
    return port;
}

Platform::RegistryEntry FakeDeviceNotifications::add(const std::string &serviceClass) {
    const Platform::RegistryEntry entry = nextEntry_++;
    services_[entry] = serviceClass;
    notify(Platform::ServiceMatchedNotification, serviceClass, entry);
    return entry;
}

void FakeDeviceNotifications::remove(Platform::RegistryEntry entry) {
    const auto it = services_.find(entry);
    if (it == services_.end())
        return;
    // Copied first, because the erase destroys the string the iterator refers to.
    const std::string serviceClass = it->second;
    services_.erase(it);
    notify(Platform::ServiceTerminatedNotification, serviceClass, entry);
}

void FakeDeviceNotifications::failArming(const std::string &type, std::int32_t ioReturn, int times) {
    failArms_[type] = {ioReturn, times};
}

int FakeDeviceNotifications::livePorts() const {
    return static_cast<int>(
        std::count_if(ports_.begin(), ports_.end(), [](const Port &p) { return !p.alive.expired(); }));
}

void FakeDeviceNotifications::notify(const std::string &type, const std::string &serviceClass,
                                     Platform::RegistryEntry entry) {
    std::erase_if(ports_, [](const Port &p) { return p.alive.expired(); });
    for (const Port &p : ports_)
        p.deliver(type, serviceClass, entry);
}

} // namespace PlatformFakes
