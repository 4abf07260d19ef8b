#pragma once

#include "Platform/LoginItems.h"

#include <string>

namespace Platform::Simulated {

class DesktopClient;

// The login item of this process's bundle, kept by the desktop server in a registry of the
// session's home, so it survives restarts of the program.
class ClientLoginItems : public LoginItems {
public:
    explicit ClientLoginItems(DesktopClient &desktop) : desktop_(desktop) {}

    LoginItemStatus mainAppStatus() override;
    void registerMainApp() override;
    void unregisterMainApp() override;
    bool openSystemSettingsLoginItems() override;

private:
    LoginItemStatus call(const std::string &action);

    DesktopClient &desktop_;
};

} // namespace Platform::Simulated
