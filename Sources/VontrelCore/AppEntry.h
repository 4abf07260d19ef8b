#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VontrelCore {

// One candidate of the switcher: a running application with its display name and the initial
// that the first-letter jump uses.
//
// Working out an initial may transliterate, and the to-Latin transliterator compiles a script's
// rules the first time it meets the script (the Han rules take a few hundred milliseconds, seconds
// on a busy machine). So the main thread never derives one: it builds entries from initials worked
// out elsewhere, or from `initialWithoutRules`, and an entry whose initial is not known yet is
// `pending`.
class AppEntry {
public:
    // Derives `shortcut` from `name` with `initialOf`. Off the main thread only.
    AppEntry(std::int32_t id, std::string name);
    // An entry whose initial was worked out ahead: `shortcut` is `initialOf(name)`.
    AppEntry(std::int32_t id, std::string name, std::string shortcut);
    // An entry whose initial is still being worked out: no badge and no letter leads to it until it
    // is replaced by the entry with its initial.
    static AppEntry pending(std::int32_t id, std::string name);

    // The first ASCII letter or digit of the name transliterated to Latin, case- and
    // diacritic-folded and upper-cased ("Über" → "U", "微信" → "W", "  1Password" → "1"), or "" when
    // there is none. May compile a script's rules, on the calling thread.
    static std::string initialOf(const std::string &name);
    // The same initial when the name needs no transliteration (all of it Latin, or characters
    // every script shares), found without touching the transliterator; none otherwise.
    static std::optional<std::string> initialWithoutRules(const std::string &name);
    // How many times the calling thread made the shared transliterator or met a script it had not
    // met before, so compiled rules: what a thread that must never hold on to a compile checks.
    static int rulesCompiledOnThisThread();

    std::int32_t id() const { return id_; }
    const std::string &name() const { return name_; }
    const std::string &shortcut() const { return shortcut_; }
    bool initialPending() const { return initialPending_; }

    friend bool operator==(const AppEntry &, const AppEntry &) = default;

private:
    std::int32_t id_;
    std::string name_;
    std::string shortcut_;
    bool initialPending_ = false;
};

} // namespace VontrelCore
