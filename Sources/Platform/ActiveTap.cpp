#include "Platform/ActiveTap.h"

#include "Platform/RunLoop.h"

namespace Platform {

ActiveTap::ActiveTap(Platform::TapOrder &order, Platform::TapRole role, std::uint64_t mask,
                     const Platform::Logger &log)
    : order_(order), role_(role), mask_(mask), log_(log) {}

void ActiveTap::install(Platform::TapCallback callback) {
    if (tap_ && tap_->isValid()) {
        if (!tap_->isEnabled())
            tap_->enable(true);
        return;
    }
    remove();
    tap_ = order_.createTap(role_, SystemValues::TapPoint::Session, SystemValues::TapOptions::Default, mask_,
                            std::move(callback));
    if (!tap_) {
        log_.log("event=installFailed");
        return;
    }
    tap_->attach(Platform::RunLoop::main());
    tap_->enable(true);
    log_.debug("event=installed");
}

void ActiveTap::remove() {
    if (!tap_)
        return;
    tap_->enable(false);
    tap_->detach();
    tap_->invalidate();
    tap_.reset();
    log_.debug("event=removed");
}

void ActiveTap::reenable() {
    if (tap_)
        tap_->enable(true);
}

} // namespace Platform
