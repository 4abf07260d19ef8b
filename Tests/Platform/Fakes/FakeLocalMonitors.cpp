/*
 * Passes an event through the matching monitors in id order, each getting what the one before
 * returned, until one consumes it.
 */
#include "Platform/Fakes/FakeLocalMonitors.h"

namespace PlatformFakes {

Platform::Subscription FakeLocalMonitors::addLocalMonitor(std::uint64_t mask, Handler handler) {
    const int id = next_++;
    (*monitors_)[id] = Monitor{mask, std::move(handler)};
    return Platform::Subscription([weak = std::weak_ptr(monitors_), id] {
        if (auto monitors = weak.lock())
            monitors->erase(id);
    });
}

std::optional<SystemValues::AppEvent> FakeLocalMonitors::dispatch(SystemValues::AppEvent event) {
    // A copy: a handler may end its own monitor.
    const auto monitors = *monitors_;
    for (const auto &[id, monitor] : monitors) {
        // The live map is asked too, so a monitor ended by an earlier handler is skipped. The mask
        // is tested against the current type, which an earlier handler may have changed.
        if (!monitors_->contains(id) || !(monitor.mask & (std::uint64_t(1) << event.type)))
            continue;
        auto passed = monitor.handler(event);
        if (!passed)
            return std::nullopt;
        event = *passed;
    }
    return event;
}

} // namespace PlatformFakes
