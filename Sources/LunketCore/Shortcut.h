#pragma once

#include "Base/Json.h"
#include "SystemValues/EventConstants.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LunketCore {

// A key combination: a virtual key code, the event-flag modifiers held with it and a label to show
// for the key. The label is display text only and never takes part in matching.
class Shortcut {
public:
    // Shift, Control, Option and Command: the only bits that take part in matching.
    static constexpr std::uint64_t modifierMask = SystemValues::EventFlag::ModifierMask;

    Shortcut() = default;
    // Keeps only the bits of `modifierMask`: Caps Lock, Fn, numeric-pad and device bits are dropped.
    Shortcut(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel);
    // Keeps `modifiers` exactly as given, as a stored shortcut does; whether stray bits are acceptable
    // is for the configuration's validation to decide.
    static Shortcut stored(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel);

    std::uint16_t keyCode() const { return keyCode_; }
    std::uint64_t modifiers() const { return modifiers_; }
    const std::string &keyLabel() const { return keyLabel_; }

    // Same key code and the same modifiers under `modifierMask`; labels do not count.
    bool matches(const Shortcut &other) const;
    // The Fn key pressed alone: key code 63 with no bit at all set.
    bool isFunctionKey() const;

    // The glyphs of the held modifiers (⌃⌥⇧⌘ order) followed by the key's label.
    std::vector<std::string> symbols() const;
    // `symbols` joined without a separator, e.g. "⌘←".
    std::string display() const;

    // The label of a key code: its key cap when the code has one, else `characters` trimmed and
    // upper-cased, else "⌨︎".
    static std::string keyCapLabel(std::uint16_t keyCode, std::optional<std::string_view> characters);
    // The glyphs of the modifiers set in `flags`, in the order ⌃⌥⇧⌘, without separators; other
    // bits are ignored and no modifier gives "".
    static std::string modifierGlyphs(std::uint64_t flags);

    Base::Json::Value toJson() const;
    static Shortcut fromJson(const Base::Json::Reader &reader);

    // All three fields, the whole modifier value included.
    friend bool operator==(const Shortcut &, const Shortcut &) = default;

private:
    std::string resolvedKeyLabel() const;

    std::uint16_t keyCode_ = 0;
    std::uint64_t modifiers_ = 0;
    std::string keyLabel_;
};

} // namespace LunketCore

template <> struct std::hash<LunketCore::Shortcut> {
    std::size_t operator()(const LunketCore::Shortcut &shortcut) const noexcept;
};
