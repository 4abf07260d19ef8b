#pragma once

#include <cstdint>
#include <string>

namespace VontrelCore {

// One candidate of the switcher: a running application with its display name and the initial
// that the first-letter jump uses.
class AppEntry {
public:
    // Derives `shortcut` from `name`: the first ASCII letter or digit of the name transliterated to
    // Latin, case- and diacritic-folded and upper-cased ("Über" → "U", "微信" → "W",
    // "  1Password" → "1"), or "" when there is none.
    AppEntry(std::int32_t id, std::string name);

    // Starts making what initials need, on a thread of its own, so that the first entry made
    // later does not wait for it.
    static void prepareInitials();

    std::int32_t id() const { return id_; }
    const std::string &name() const { return name_; }
    const std::string &shortcut() const { return shortcut_; }

    friend bool operator==(const AppEntry &, const AppEntry &) = default;

private:
    std::int32_t id_;
    std::string name_;
    std::string shortcut_;
};

} // namespace VontrelCore
