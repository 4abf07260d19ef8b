/*
 * Turns login-item requests into named actions on the desktop server and reads its one-word answer
 * back as a status. Registering and unregistering let a failed request surface as a Base::Error,
 * while reading the status and opening the settings pane absorb it and give a plain answer
 * instead.
 */
#include "Platform/SimDesktop/ClientLoginItems.h"

#include "Base/Error.h"
#include "SimDesktop/Client/ApplicationsClient.h"

namespace Platform::Simulated {

LoginItemStatus ClientLoginItems::call(const std::string &action) {
    std::string status;
    try {
        status = applications_.loginItem(action);
    } catch (const SimDesktop::ClientError &error) {
        throw Base::Error("Platform.LoginItems", 1, error.what());
    }
    if (status == "enabled")
        return LoginItemStatus::enabled;
    if (status == "requiresApproval")
        return LoginItemStatus::requiresApproval;
    if (status == "notRegistered")
        return LoginItemStatus::notRegistered;
    // An unfamiliar or empty word lands here, so it reads the same as an item that was not found.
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
        return applications_.openURL("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

} // namespace Platform::Simulated
