#pragma once

#include "Platform/FileIcon.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Platform {

enum class ActivationPolicy : std::int32_t { regular = 0, accessory = 1, prohibited = 2 };

// A live handle on a running application. The state questions are answered afresh on every call;
// a dead process's handle answers terminated and its actions return false.
class RunningApplication {
public:
    static constexpr std::uint32_t activateAllWindows = 1;
    static constexpr std::uint32_t activateIgnoringOtherApps = 2;

    virtual ~RunningApplication() = default;

    virtual pid_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::optional<std::string> localizedName() const = 0;
    // Host paths (inside the desktop's root for bundled applications).
    virtual std::optional<std::string> bundlePath() const = 0;
    virtual std::optional<std::string> executablePath() const = 0;
    virtual std::optional<std::chrono::system_clock::time_point> launchDate() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    // The application's own icon, else the generic application icon; never empty.
    virtual FileIcon icon() const = 0;

    virtual bool isActive() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isTerminated() const = 0;

    // True when the request was accepted, which is not the same as having come forward.
    virtual bool activate(std::uint32_t options) = 0;
    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    // A polite quit; `forceTerminate` kills. Both answer whether the request was sent.
    virtual bool terminate() = 0;
    virtual bool forceTerminate() = 0;
};

using ApplicationRef = std::shared_ptr<RunningApplication>;

} // namespace Platform
