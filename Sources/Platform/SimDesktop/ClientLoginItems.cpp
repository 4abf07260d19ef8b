#include "Platform/SimDesktop/ClientLoginItems.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "Base/Error.h"
#include "SimDesktop/Client/Client.h"

namespace Platform::Simulated {

LoginItems *DesktopClient::loginItems() {
    std::lock_guard lock(areaMutex_);
    if (!loginItems_)
        loginItems_ = std::make_shared<ClientLoginItems>(*this);
    return loginItems_.get();
}

LoginItemStatus ClientLoginItems::call(const std::string &action) {
    std::string status;
    try {
        status = desktop_.client().loginItem(action);
    } catch (const SimDesktop::ClientError &error) {
        throw Base::Error("Platform.LoginItems", 1, error.what());
    }
    if (status == "enabled")
        return LoginItemStatus::enabled;
    if (status == "requiresApproval")
        return LoginItemStatus::requiresApproval;
    if (status == "notRegistered")
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::notFound;
}

LoginItemStatus ClientLoginItems::mainAppStatus() {
    try {
        return call("status");
    } catch (const Base::Error &) {
        return LoginItemStatus::notFound;
    }
}

void ClientLoginItems::registerMainApp() {
    call("register");
}

void ClientLoginItems::unregisterMainApp() {
    call("unregister");
}

bool ClientLoginItems::openSystemSettingsLoginItems() {
    try {
        return desktop_.client().openURL("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

} // namespace Platform::Simulated
