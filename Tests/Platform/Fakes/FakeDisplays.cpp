/*
 * Holds a scripted arrangement of displays and reports changes through the desktop's queue.
 * setDisplays() swaps the arrangement at once while the callbacks wait for a settle, so they see
 * whichever arrangement is current by then. Subscriptions and queued work hold the observer map
 * weakly, so both may outlive the fake.
 */
#include "Platform/Fakes/FakeDisplays.h"

#include "Platform/Fakes/FakeDesktop.h"

namespace PlatformFakes {

FakeDisplays::FakeDisplays(FakeDesktop &desktop)
    : desktop_(desktop), displays_{builtIn1440x900()},
      observers_(std::make_shared<std::map<int, std::function<void()>>>()) {}

Platform::Display FakeDisplays::builtIn1440x900() {
    Platform::Display d;
    d.identifier = 1;
    d.uuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
    d.builtIn = true;
    d.frame = {0, 0, 1440, 900};
    // The Dock takes 64 at the bottom and the menu bar 25 at the top: 900 - 64 - 25 = 811.
    d.visibleFrame = {0, 64, 1440, 811};
    d.scale = 1;
    return d;
}

std::optional<Platform::Display> FakeDisplays::mainDisplay() {
    if (displays_.empty())
        return std::nullopt;
    // An index beyond the arrangement falls back to the first display.
    return displays_[mainIndex_ < displays_.size() ? mainIndex_ : 0];
}

Platform::Subscription FakeDisplays::observeChanges(std::function<void()> callback) {
    const int id = nextObserver_++;
    (*observers_)[id] = std::move(callback);
    std::weak_ptr<std::map<int, std::function<void()>>> weak = observers_;
    return Platform::Subscription([weak, id] {
        if (auto observers = weak.lock())
            observers->erase(id);
    });
}

void FakeDisplays::setDisplays(std::vector<Platform::Display> displays) {
    displays_ = std::move(displays);
    std::weak_ptr<std::map<int, std::function<void()>>> weak = observers_;
    desktop_.enqueue([weak] {
        auto observers = weak.lock();
        if (!observers)
            return;
        const auto copy = *observers; // an observer may unsubscribe while called
        for (const auto &[id, callback] : copy)
            if (observers->count(id))
                callback();
    });
}

} // namespace PlatformFakes
