/*
 * Turns key codes into switcher letters: the caller's translation supplies a key's text, which is
 * upper-cased and kept only if a single ASCII letter or digit results.
 */
#include "VontrelCore/KeyboardLayout.h"

#include "Base/Text.h"

namespace VontrelCore {

namespace {

bool isAsciiUpperLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::optional<std::string> KeyboardLayout::shortcut(std::uint16_t keyCode, const Translation &translate) {
    if (auto produced = translate(keyCode))
        return letter(*produced);
    return std::nullopt;
}

std::optional<std::string> KeyboardLayout::letter(std::string_view produced) {
    if (produced.empty())
        return std::nullopt;
    std::string upper = Base::Text::uppercased(produced);
    // One UTF-8 byte is one code point and, being ASCII, one whole character.
    if (upper.size() != 1 || !isAsciiUpperLetterOrDigit(upper[0]))
        return std::nullopt;
    return upper;
}

std::unordered_map<std::uint16_t, std::string> KeyboardLayout::shortcutTable(const Translation &translate) {
    std::unordered_map<std::uint16_t, std::string> table;
    // The bound is inclusive, so code 50 is tried too. A key without a usable letter gets no
    // entry, and two keys giving the same letter each keep theirs.
    for (std::uint16_t code = 0; code <= lastTableKeyCode; ++code)
        if (auto found = shortcut(code, translate))
            table.emplace(code, std::move(*found));
    return table;
}

} // namespace VontrelCore
