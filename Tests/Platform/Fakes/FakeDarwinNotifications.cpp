/*
 * Records each Darwin post at once but leaves its delivery to the desktop's queue, so observers
 * are called only when that queue is settled.
 */
#include "Platform/Fakes/FakeDarwinNotifications.h"

#include "Platform/Fakes/FakeDesktop.h"

namespace PlatformFakes {

void FakeDarwinNotifications::addObserver(const void *observer, const std::string &name, Callback callback) {
    observers_.add(observer, name, std::move(callback));
}

void FakeDarwinNotifications::removeObserver(const void *observer, const std::string &name) {
    observers_.remove(observer, name);
}

void FakeDarwinNotifications::post(const std::string &name) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(name);
    }
    // Observers are looked up when this work runs, so one added between the post and the settle
    // counts too.
    desktop_.enqueue([this, name] { observers_.deliver(name); });
}

std::vector<std::string> FakeDarwinNotifications::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::size_t FakeDarwinNotifications::observerCount(const std::string &name) const {
    return observers_.count(name);
}

} // namespace PlatformFakes
