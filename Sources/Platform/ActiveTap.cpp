/*
 * Holds at most one event tap and routes replacement and release through remove, so the old tap is
 * shut down before another is held. Installing creates a tap in the stored place and passes it to
 * adopt, which attaches it to the loop before enabling it.
 */
#include "Platform/ActiveTap.h"

#include <cassert>
#include <utility>

namespace Platform {

void removeTap(EventTap &tap) {
    tap.enable(false);
    tap.detach();
    tap.invalidate();
}

ActiveTap::ActiveTap(TapOrder &order, TapRole role, SystemValues::TapPoint point, std::uint64_t mask,
                     const Logger &log)
    : place_(Place{&order, role, point, mask, &log}) {}

// The place is copied, not emptied, so the holder moved from can still install a new tap there.
ActiveTap::ActiveTap(ActiveTap &&other) noexcept : place_(other.place_), tap_(std::move(other.tap_)) {}

ActiveTap &ActiveTap::operator=(ActiveTap &&other) noexcept {
    if (this != &other) {
        // Runs before the place is overwritten, so the removal is logged to the old place's log.
        remove();
        place_ = other.place_;
        tap_ = std::move(other.tap_);
    }
    return *this;
}

void ActiveTap::install(TapCallback callback) {
    assert(place_);
    // A tap that is still valid is kept along with its original callback; the one passed in is
    // dropped.
    if (tap_ && tap_->isValid()) {
        if (!tap_->isEnabled())
            tap_->enable(true);
        return;
    }
    remove();
    auto tap = place_->order->createTap(place_->role, place_->point, SystemValues::TapOptions::Default,
                                        place_->mask, std::move(callback));
    if (!tap) {
        place_->log->log("event=installFailed");
        return;
    }
    adopt(std::move(tap));
    place_->log->debug("event=installed");
}

void ActiveTap::hold(std::shared_ptr<EventTap> tap) {
    remove();
    tap_ = std::move(tap);
}

void ActiveTap::adopt(std::shared_ptr<EventTap> tap, RunLoop &loop) {
    hold(std::move(tap));
    if (!tap_)
        return;
    tap_->attach(loop);
    tap_->enable(true);
}

void ActiveTap::remove() {
    if (!tap_)
        return;
    removeTap(*tap_);
    tap_.reset();
    if (place_)
        place_->log->debug("event=removed");
}

void ActiveTap::reenable() {
    if (tap_)
        tap_->enable(true);
}

} // namespace Platform
