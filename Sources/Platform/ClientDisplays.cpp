/*
 * Answers display queries by asking the desktop client on each call, and passes arrangement
 * changes on to observers. A `ClientError` becomes an empty list or a default point rather than
 * reaching the caller. A change notice hands its delivery to the main thread, where the observers
 * are copied under the mutex and then called without it.
 */
#include "Platform/ClientDisplays.h"

#include "Platform/DesktopClient.h"
#include "Platform/RunLoop.h"

#include "SimDesktop/Client/Client.h"

namespace Platform {

using SimDesktop::ClientError;

std::vector<Display> ClientDisplays::displays() {
    try {
        std::vector<Display> out;
        for (const auto &d : desktop_.client().displays()) {
            Display display;
            display.identifier = d.displayId;
            display.uuid = d.uuid;
            display.builtIn = d.builtIn;
            display.frame = {d.frame.x, d.frame.y, d.frame.width, d.frame.height};
            display.visibleFrame = {d.visibleFrame.x, d.visibleFrame.y, d.visibleFrame.width,
                                    d.visibleFrame.height};
            display.scale = d.scale;
            out.push_back(display);
        }
        return out;
    } catch (const ClientError &) {
        return {};
    }
}

std::optional<Display> ClientDisplays::mainDisplay() {
    const auto all = displays();
    if (all.empty())
        return std::nullopt;
    // The first display in the client's order counts as the main one.
    return all.front();
}

Point ClientDisplays::pointerLocation() {
    try {
        return desktop_.client().pointerLocation();
    } catch (const ClientError &) {
        return {};
    }
}

Subscription ClientDisplays::observeChanges(std::function<void()> callback) {
    std::lock_guard lock(*mutex_);
    const int id = nextObserver_++;
    (*observers_)[id] = std::move(callback);
    // Held weakly while the mutex is shared, so a subscription may end after this object has gone:
    // the lock still works and there is nothing to erase.
    std::weak_ptr<Observers> weak = observers_;
    auto mutex = mutex_;
    return Subscription([weak, mutex, id] {
        std::lock_guard lock(*mutex);
        if (auto observers = weak.lock())
            observers->erase(id);
    });
}

void ClientDisplays::arrangementChanged() {
    std::weak_ptr<Observers> weak = observers_;
    auto mutex = mutex_;
    RunLoop::performOnMain([weak, mutex] {
        // Copied so that a callback can add or end a subscription, which takes the mutex, without
        // deadlock.
        std::vector<std::pair<int, std::function<void()>>> targets;
        {
            std::lock_guard lock(*mutex);
            if (auto observers = weak.lock())
                targets.assign(observers->begin(), observers->end());
        }
        for (const auto &[id, callback] : targets) {
            // Asked again before each call: if observer 0 ends the subscription of observer 1, 1
            // is still in `targets` but must not run.
            bool stillObserving;
            {
                std::lock_guard lock(*mutex);
                auto observers = weak.lock();
                stillObserving = observers && observers->count(id);
            }
            if (stillObserving)
                callback();
        }
    });
}

} // namespace Platform
