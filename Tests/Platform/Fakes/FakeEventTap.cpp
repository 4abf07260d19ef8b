#include "Platform/Fakes/FakeEventTap.h"

#include "Platform/Fakes/FakeEventSystem.h"

namespace PlatformFakes {

FakeEventTap::FakeEventTap(FakeEventSystem &system, Setup setup, Platform::TapCallback callback,
                           bool attached)
    : system_(&system), setup_(setup), callback_(std::move(callback)), attached_(attached) {}

void FakeEventTap::enable(bool enabled) {
    if (valid_)
        enabled_ = enabled;
}

void FakeEventTap::invalidate() {
    if (!valid_)
        return;
    valid_ = false;
    pendingPseudo_.reset();
    if (system_)
        system_->remove(*this);
}

void FakeEventTap::attach(Platform::RunLoop &) {
    attached_ = true;
    if (pendingPseudo_ && system_)
        if (auto self = system_->tap(setup_.id))
            system_->scheduleDisabledNotice(self);
}

} // namespace PlatformFakes
