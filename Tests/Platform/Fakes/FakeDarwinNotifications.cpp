#include "Platform/Fakes/FakeDarwinNotifications.h"

#include "Platform/Fakes/FakeDesktop.h"

namespace PlatformFakes {

void FakeDarwinNotifications::addObserver(const void *observer, const std::string &name, Callback callback) {
    std::lock_guard lock(mutex_);
    observers_[{observer, name}] = std::move(callback);
}

void FakeDarwinNotifications::removeObserver(const void *observer, const std::string &name) {
    std::lock_guard lock(mutex_);
    observers_.erase({observer, name});
}

void FakeDarwinNotifications::post(const std::string &name) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(name);
    }
    desktop_.enqueue([this, name] {
        std::vector<std::pair<const void *, Callback>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto &[key, callback] : observers_)
                if (key.second == name)
                    targets.emplace_back(key.first, callback);
        }
        for (const auto &[observer, callback] : targets) {
            bool stillObserving;
            {
                std::lock_guard lock(mutex_);
                stillObserving = observers_.count({observer, name}) != 0;
            }
            if (stillObserving)
                callback(name);
        }
    });
}

std::vector<std::string> FakeDarwinNotifications::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::size_t FakeDarwinNotifications::observerCount(const std::string &name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto &[key, callback] : observers_)
        n += key.second == name;
    return n;
}

} // namespace PlatformFakes
