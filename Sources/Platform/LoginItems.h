#pragma once

namespace Platform {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// The main application's login item, as the system keeps it.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    virtual LoginItemStatus mainAppStatus() = 0;
    // Both throw `Base::Error` when the system refuses the change.
    virtual void registerMainApp() = 0;
    virtual void unregisterMainApp() = 0;
    // Opens the Login Items pane of the system settings; false when it cannot be opened.
    virtual bool openSystemSettingsLoginItems() = 0;
};

} // namespace Platform
