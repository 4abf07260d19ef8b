#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VontrelCore {

// The letter or digit a key produces in the current keyboard layout. Translating a key code is the
// input-sources port's business; what counts as a usable letter is decided here.
class KeyboardLayout {
public:
    // The UTF-8 text the key produces without modifiers in the current ASCII-capable layout:
    // none when there is no such layout or the translation failed, "" for a dead key.
    using Translation = std::function<std::optional<std::string>(std::uint16_t keyCode)>;

    // Key codes 0 to 50 cover every letter and digit key of the main block.
    static constexpr std::uint16_t lastTableKeyCode = 50;

    KeyboardLayout() = delete;

    static std::optional<std::string> shortcut(std::uint16_t keyCode, const Translation &translate);
    // The letter of the text a key produced: its upper-case form when that is exactly one ASCII
    // letter or digit ("A"–"Z", "0"–"9"), else none. Upper-casing comes first, so "ı" gives "I"
    // while "ß" (upper-cased "SS") gives none.
    static std::optional<std::string> letter(std::string_view produced);
    // The table the switcher consults for every key event, built ahead of time because translating
    // is a layout call: key codes 0 to 50 with a letter or digit.
    static std::unordered_map<std::uint16_t, std::string> shortcutTable(const Translation &translate);
};

} // namespace VontrelCore
