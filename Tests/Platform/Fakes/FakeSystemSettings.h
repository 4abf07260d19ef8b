/*
 * Answers system settings from public fields, so a test assigns a field and the next query returns
 * the new value. Changing a field notifies nobody.
 */
#pragma once

#include "Platform/SystemSettings.h"

namespace PlatformFakes {

// Plain settable values with the desktop's defaults.
class FakeSystemSettings : public Platform::SystemSettings {
public:
    Platform::OperatingSystemVersion operatingSystemVersion() override { return version; }
    double doubleClickInterval() override { return doubleClick; }
    std::vector<std::string> preferredLanguages() override { return languages; }
    bool reduceMotion() override { return reducesMotion; }
    bool darkAppearance() override { return dark; }
    bool voiceOverRunning() override { return voiceOver; }
    std::optional<bool> screenIsLocked() override { return screenLocked; }

    Platform::OperatingSystemVersion version{15, 0, 0};
    double doubleClick = 0.5;
    std::vector<std::string> languages{"zh-Hans"};
    bool reducesMotion = false;
    bool dark = false;
    bool voiceOver = false;
    // Empty until a test sets it, an answer distinct from both locked and unlocked.
    std::optional<bool> screenLocked;
};

} // namespace PlatformFakes
