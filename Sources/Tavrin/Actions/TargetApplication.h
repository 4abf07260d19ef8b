#pragma once

#include "Platform/RunningApplication.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace Tavrin {

// The application an input was aimed at, as a value: whatever is asked about it later goes to the
// workspace by its process identifier, so a run never holds on to a live handle.
struct TargetApplication {
    pid_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;

    static TargetApplication of(const Platform::RunningApplication &application) {
        return {application.processIdentifier(), application.bundleIdentifier(), application.localizedName()};
    }

    bool operator==(const TargetApplication &) const = default;
};

} // namespace Tavrin
