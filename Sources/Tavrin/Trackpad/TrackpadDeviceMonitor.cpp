#include "Tavrin/Trackpad/TrackpadDeviceMonitor.h"

namespace Tavrin {

TrackpadDeviceMonitor::TrackpadDeviceMonitor(Platform::DeviceNotifications *registry,
                                             std::function<void()> changed)
    : registry_(registry), changed_(std::move(changed)) {
    pending_.setSingleShot(true);
    pending_.setInterval(debounceMs);
    // A coarse timer may fire 5 % early, inside the quiet time a burst of notices is given.
    pending_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pending_, &QTimer::timeout, [this] { changed_(); });
}

TrackpadDeviceMonitor::~TrackpadDeviceMonitor() {
    stop();
}

void TrackpadDeviceMonitor::start() {
    stop();
    if (!registry_ || !(port_ = registry_->createPort()))
        return;
    arm(Platform::ServiceMatchedNotification, added_);
    arm(Platform::ServiceTerminatedNotification, removed_);
}

void TrackpadDeviceMonitor::stop() {
    pending_.stop();
    added_.reset();
    removed_.reset();
    port_.reset();
}

void TrackpadDeviceMonitor::arm(const char *type, std::unique_ptr<Platform::DeviceIterator> &iterator) {
    const auto notice = [this](Platform::DeviceIterator &changes) {
        drain(changes);
        pending_.start(); // every notice restarts the wait: only the last of a burst calls out
    };
    // Draining arms the notification; the devices present now are no change.
    if (port_->addMatchingNotification(type, serviceClass, notice, iterator) == Platform::IOReturnSuccess)
        drain(*iterator);
}

void TrackpadDeviceMonitor::drain(Platform::DeviceIterator &iterator) {
    while (iterator.next() != 0) {
    }
}

} // namespace Tavrin
