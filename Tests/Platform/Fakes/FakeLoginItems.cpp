/*
 * Keeps the login item's status and moves it on registering, unregistering and approval; scripted
 * failures throw before the status is touched.
 */
#include "Platform/Fakes/FakeLoginItems.h"

#include "Base/Error.h"

#include <stdexcept>

namespace PlatformFakes {

using Platform::LoginItemStatus;

void FakeLoginItems::registerMainApp() {
    if (registerFailures_ > 0) {
        --registerFailures_;
        throw Base::Error("Platform.LoginItems", 1, "The login item could not be registered");
    }
    // An enabled item stays enabled even when approval is needed. One that waits for approval
    // becomes enabled if `needsApproval_` has been turned off since.
    if (status_ != LoginItemStatus::enabled)
        status_ = needsApproval_ ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

void FakeLoginItems::unregisterMainApp() {
    if (unregisterFailures_ > 0) {
        --unregisterFailures_;
        throw Base::Error("Platform.LoginItems", 1, "The login item could not be unregistered");
    }
    status_ = LoginItemStatus::notRegistered;
}

bool FakeLoginItems::openSystemSettingsLoginItems() {
    ++settingsOpened_;
    return openSucceeds_;
}

void FakeLoginItems::approve() {
    if (status_ != LoginItemStatus::requiresApproval)
        throw std::logic_error("FakeLoginItems::approve: nothing waits for approval");
    status_ = LoginItemStatus::enabled;
}

} // namespace PlatformFakes
