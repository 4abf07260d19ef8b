#pragma once

#include "Platform/SystemSettings.h"

namespace SimDesktop {
class NotificationsClient;
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Every answer is asked afresh (the desktop may change them at run time); an unreachable desktop
// gives the system defaults.
class ClientSystemSettings : public SystemSettings {
public:
    ClientSystemSettings(SimDesktop::SystemClient &system, SimDesktop::NotificationsClient &notifications)
        : system_(system), notifications_(notifications) {}

    OperatingSystemVersion operatingSystemVersion() override;
    double doubleClickInterval() override;
    std::vector<std::string> preferredLanguages() override;
    bool reduceMotion() override;
    bool darkAppearance() override;
    bool voiceOverRunning() override;
    std::optional<bool> screenIsLocked() override;

private:
    SimDesktop::SystemClient &system_;
    SimDesktop::NotificationsClient &notifications_;
};

} // namespace Platform::Simulated
