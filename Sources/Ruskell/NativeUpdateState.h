#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Ruskell {

// Where the updater stands, and the texts the settings page shows for it. Never stored.
struct NativeUpdateState {
    enum class Kind { idle, checking, current, available, downloading, ready, failed };
    using Languages = std::optional<std::vector<std::string>>;

    Kind kind = Kind::idle;
    // The manifest's version (available, downloading, ready) or the translated message (failed).
    std::string text;

    // The status line. `restarting` and a disabled configuration come before the state.
    std::string statusText(bool restarting, bool enabled, bool automaticChecks,
                           const Languages &languages) const;
    // The action button: restart in `ready`, download in `available`, check otherwise.
    std::string actionTitle(const Languages &languages) const;
    bool actionDisabled(bool restarting) const;

    friend bool operator==(const NativeUpdateState &, const NativeUpdateState &) = default;
};

} // namespace Ruskell
