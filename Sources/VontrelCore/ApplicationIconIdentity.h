#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace VontrelCore {

// What an application's icon is cached under: a relaunch (new pid and launch date) or a moved or
// replaced bundle gives a new identity, so a stale icon is never shown for it.
struct ApplicationIconIdentity {
    std::int32_t pid = 0;
    std::optional<std::chrono::system_clock::time_point> launchDate;
    std::optional<std::string> bundlePath;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundleIdentifier;

    friend bool operator==(const ApplicationIconIdentity &, const ApplicationIconIdentity &) = default;
};

struct ApplicationIconIdentityHash {
    std::size_t operator()(const ApplicationIconIdentity &identity) const;
};

} // namespace VontrelCore
