#pragma once

#include "Platform/SystemSettings.h"

namespace Platform::Simulated {

class DesktopClient;

// Every answer is asked afresh (the desktop may change them at run time); an unreachable desktop
// gives the system defaults.
class ClientSystemSettings : public SystemSettings {
public:
    explicit ClientSystemSettings(DesktopClient &desktop) : desktop_(desktop) {}

    OperatingSystemVersion operatingSystemVersion() override;
    double doubleClickInterval() override;
    std::vector<std::string> preferredLanguages() override;
    bool reduceMotion() override;
    bool darkAppearance() override;
    bool voiceOverRunning() override;
    std::optional<bool> screenIsLocked() override;

private:
    DesktopClient &desktop_;
};

} // namespace Platform::Simulated
