/*
 * Records each call made on a tap and changes its state; after invalidation, calls are still
 * recorded but `enable` no longer has an effect.
 */
#include "Platform/Fakes/FakeEventTap.h"

#include "Platform/Fakes/FakeEventSystem.h"

namespace PlatformFakes {

FakeEventTap::FakeEventTap(FakeEventSystem &system, Setup setup, Platform::TapCallback callback,
                           bool attached)
    : system_(&system), setup_(setup), callback_(std::move(callback)), attached_(attached) {}

void FakeEventTap::enable(bool enabled) {
    calls_.push_back(enabled ? "enable" : "disable");
    if (valid_)
        enabled_ = enabled;
}

void FakeEventTap::invalidate() {
    calls_.push_back("invalidate");
    if (!valid_)
        return;
    // Cleared before the system is told, so a repeated call stops at the check above and the tap
    // is removed once.
    valid_ = false;
    pendingPseudo_.reset();
    if (system_)
        system_->remove(*this);
}

void FakeEventTap::attach(Platform::RunLoop &) {
    calls_.push_back("attach");
    attached_ = true;
    // A pseudo-event still pending is scheduled now, unless the system no longer lists the tap.
    if (pendingPseudo_ && system_)
        if (auto self = system_->tap(setup_.id))
            system_->scheduleDisabledNotice(self);
}

void FakeEventTap::detach() {
    calls_.push_back("detach");
    attached_ = false;
}

} // namespace PlatformFakes
