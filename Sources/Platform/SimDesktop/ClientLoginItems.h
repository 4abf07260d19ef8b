#pragma once

#include "Platform/LoginItems.h"

#include <string>

namespace SimDesktop {
class ApplicationsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// The login item of this process's bundle, kept by the desktop server in a registry of the
// session's home, so it survives restarts of the program.
class ClientLoginItems : public LoginItems {
public:
    explicit ClientLoginItems(SimDesktop::ApplicationsClient &applications) : applications_(applications) {}

    LoginItemStatus mainAppStatus() override;
    void registerMainApp() override;
    void unregisterMainApp() override;
    bool openSystemSettingsLoginItems() override;

private:
    LoginItemStatus call(const std::string &action);

    SimDesktop::ApplicationsClient &applications_;
};

} // namespace Platform::Simulated
