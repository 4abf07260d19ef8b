#pragma once

#include "Ruskell/NativeUpdateManifest.h"

#include <optional>
#include <string>
#include <vector>

namespace Ruskell {

// What the update controller wants to say, before any window exists: the presenter turns it into
// an alert and answers whether the primary button was chosen.
struct NativeUpdatePrompt {
    using Languages = std::optional<std::vector<std::string>>;

    std::string title;
    std::string detail;
    std::optional<std::string> releaseNotes; // Markdown
    std::string primary;
    std::optional<std::string> secondary;

    // A newer build may be downloaded.
    static NativeUpdatePrompt available(const NativeUpdateManifest &manifest, const std::string &appName,
                                        const Languages &preferredLanguages);
    // A downloaded build is ready; a restart installs it.
    static NativeUpdatePrompt ready(const NativeUpdateManifest &manifest, const std::string &appName,
                                    const Languages &preferredLanguages);
    // A plain message: one "好" button, no detail, no notes.
    static NativeUpdatePrompt message(const std::string &text, const Languages &preferredLanguages);

    friend bool operator==(const NativeUpdatePrompt &, const NativeUpdatePrompt &) = default;
};

} // namespace Ruskell
