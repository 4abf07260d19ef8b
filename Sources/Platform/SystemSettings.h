#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto operator<=>(const OperatingSystemVersion &) const = default;
};

// System-wide settings and session state the program reads.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;

    virtual OperatingSystemVersion operatingSystemVersion() = 0;
    // Seconds.
    virtual double doubleClickInterval() = 0;
    virtual std::vector<std::string> preferredLanguages() = 0;
    virtual bool reduceMotion() = 0;
    virtual bool darkAppearance() = 0;
    virtual bool voiceOverRunning() = 0;
    // The session dictionary's "CGSSessionScreenIsLocked": absent until it was ever set.
    virtual std::optional<bool> screenIsLocked() = 0;
};

} // namespace Platform
