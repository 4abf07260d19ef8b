#include "Platform/SimDesktop/ClientDarwinNotifications.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

#include <algorithm>
#include <vector>

namespace Platform::Simulated {

using SimDesktop::ClientError;

// The desktop is told once per name and process; the rest is bookkeeping here.
void ClientDarwinNotifications::addObserver(const void *observer, const std::string &name,
                                            Callback callback) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = std::none_of(observers_.begin(), observers_.end(),
                             [&](const auto &e) { return e.first.second == name; });
        observers_[{observer, name}] = std::move(callback);
    }
    if (first) {
        try {
            desktop_.client().observeDarwin(name);
        } catch (const ClientError &) {
        }
    }
}

void ClientDarwinNotifications::removeObserver(const void *observer, const std::string &name) {
    bool last;
    {
        std::lock_guard dispatching(dispatching_); // released before the round trip below
        std::lock_guard lock(mutex_);
        if (observers_.erase({observer, name}) == 0)
            return;
        last = std::none_of(observers_.begin(), observers_.end(),
                            [&](const auto &e) { return e.first.second == name; });
    }
    if (last) {
        try {
            desktop_.client().unobserveDarwin(name);
        } catch (const ClientError &) {
        }
    }
}

void ClientDarwinNotifications::post(const std::string &name) {
    try {
        desktop_.client().postDarwin(name);
    } catch (const ClientError &) {
    }
}

void ClientDarwinNotifications::received(const std::string &name) {
    std::lock_guard dispatching(dispatching_);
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

} // namespace Platform::Simulated
