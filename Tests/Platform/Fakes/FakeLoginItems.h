#pragma once

#include "Platform/LoginItems.h"

namespace PlatformFakes {

// The main application's login item as the system keeps it, with the system's hooks: a register
// may need the user's approval, the next change may fail, the user may approve or remove it.
class FakeLoginItems : public Platform::LoginItems {
public:
    Platform::LoginItemStatus mainAppStatus() override { return status_; }
    void registerMainApp() override;
    void unregisterMainApp() override;
    bool openSystemSettingsLoginItems() override;

    // ---- scripting ----
    void setStatus(Platform::LoginItemStatus status) { status_ = status; }
    // A register then lands in requiresApproval until `approve()`.
    void setNeedsApproval(bool on) { needsApproval_ = on; }
    void approve();
    // The user removed the item in the system settings.
    void remove() { status_ = Platform::LoginItemStatus::notRegistered; }
    // The next `count` registers (or unregisters) throw and change nothing.
    void failNextRegisters(int count) { registerFailures_ = count; }
    void failNextUnregisters(int count) { unregisterFailures_ = count; }
    void setOpeningSettingsSucceeds(bool on) { openSucceeds_ = on; }
    int settingsOpened() const { return settingsOpened_; }

private:
    Platform::LoginItemStatus status_ = Platform::LoginItemStatus::notRegistered;
    bool needsApproval_ = false;
    int registerFailures_ = 0;
    int unregisterFailures_ = 0;
    bool openSucceeds_ = true;
    int settingsOpened_ = 0;
};

} // namespace PlatformFakes
