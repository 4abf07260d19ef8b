/*
 * Keeps callbacks by observer and name, and delivers under two locks. `mutex_` guards the map and
 * is released before a callback runs; `delivering_` spans the whole delivery, which is what makes
 * a removal wait. Where both are taken, `delivering_` comes first, so a removal and a delivery
 * cannot deadlock over them.
 */
#include "Platform/DarwinObservers.h"

#include <algorithm>
#include <vector>

namespace Platform {

bool DarwinObservers::add(const void *observer, const std::string &name, Callback callback) {
    std::lock_guard lock(mutex_);
    const bool first = std::none_of(observers_.begin(), observers_.end(),
                                    [&](const auto &e) { return e.first.second == name; });
    // Adding the same pair again replaces its callback, and `first` is then false.
    observers_[{observer, name}] = std::move(callback);
    return first;
}

bool DarwinObservers::remove(const void *observer, const std::string &name) {
    std::lock_guard delivering(delivering_);
    std::lock_guard lock(mutex_);
    if (observers_.erase({observer, name}) == 0)
        return false;
    return std::none_of(observers_.begin(), observers_.end(),
                        [&](const auto &e) { return e.first.second == name; });
}

void DarwinObservers::deliver(const std::string &name) {
    std::lock_guard delivering(delivering_);
    // Copied because a callback may change the map through `add` or `remove`; an observer added
    // during the delivery is first called at the next one.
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
}

std::size_t DarwinObservers::count(const std::string &name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto &entry : observers_)
        n += entry.first.second == name;
    return n;
}

} // namespace Platform
