#pragma once

#include "Platform/DarwinNotifications.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Platform {

// The observers a Darwin notifications port calls, by name. Delivery may run on any thread; once
// `remove` returns, the observer is never called again, so it may die.
class DarwinObservers {
public:
    using Callback = DarwinNotifications::Callback;

    // Whether `observer` is the first of `name` (the port then starts listening for the name).
    bool add(const void *observer, const std::string &name, Callback callback);
    // Whether the last observer of `name` went (the port then stops listening); false when
    // `observer` was not observing `name`. Waits for a delivery in progress, unless called from it.
    bool remove(const void *observer, const std::string &name);
    // Calls the observers of `name`, skipping any removed meanwhile by an earlier callback.
    // Callbacks must not wait for a thread that may be removing an observer.
    void deliver(const std::string &name);
    std::size_t count(const std::string &name) const;

private:
    mutable std::mutex mutex_;
    // Held while callbacks run, and by `remove`. Recursive because a callback may remove itself.
    std::recursive_mutex delivering_;
    std::map<std::pair<const void *, std::string>, Callback> observers_;
};

} // namespace Platform
