#include "LunketCore/Shortcut.h"

#include "Base/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace LunketCore {

namespace {

struct KeyCap {
    std::uint16_t keyCode;
    std::string_view label;
};

// Keys missing here (the modifier keys, F16 to F20, the ISO section key …) are labelled from the
// characters they produce.
constexpr std::array<KeyCap, 96> keyCaps{{
    // Letters
    {0, "A"},
    {1, "S"},
    {2, "D"},
    {3, "F"},
    {4, "H"},
    {5, "G"},
    {6, "Z"},
    {7, "X"},
    {8, "C"},
    {9, "V"},
    {11, "B"},
    {12, "Q"},
    {13, "W"},
    {14, "E"},
    {15, "R"},
    {16, "Y"},
    {17, "T"},
    {31, "O"},
    {32, "U"},
    {34, "I"},
    {35, "P"},
    {37, "L"},
    {38, "J"},
    {40, "K"},
    {45, "N"},
    {46, "M"},
    // Digits of the main block
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {22, "6"},
    {23, "5"},
    {25, "9"},
    {26, "7"},
    {28, "8"},
    {29, "0"},
    // Punctuation; 27 is U+2212 MINUS SIGN, not the hyphen
    {24, "="},
    {27, "\u2212"},
    {30, "]"},
    {33, "["},
    {39, "'"},
    {41, ";"},
    {42, "\\"},
    {43, ","},
    {44, "/"},
    {47, "."},
    {50, "`"},
    // Editing and system keys
    {36, "↩"},
    {48, "⇥"},
    {49, "␣"},
    {51, "⌫"},
    {53, "⎋"},
    {63, "fn"},
    {117, "⌦"},
    {114, "↙"},
    // Navigation
    {115, "↖"},
    {116, "⇞"},
    {119, "↘"},
    {121, "⇟"},
    {123, "←"},
    {124, "→"},
    {125, "↓"},
    {126, "↑"},
    // Numeric keypad; 65 is U+00B7, 78 is U+2212
    {65, "\u00B7"},
    {67, "*"},
    {69, "+"},
    {71, "⌧"},
    {75, "/"},
    {76, "⌤"},
    {78, "\u2212"},
    {81, "="},
    {82, "0"},
    {83, "1"},
    {84, "2"},
    {85, "3"},
    {86, "4"},
    {87, "5"},
    {88, "6"},
    {89, "7"},
    {91, "8"},
    {92, "9"},
    // Function keys
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
    {105, "F13"},
    {107, "F14"},
    {113, "F15"},
}};

// U+2328 KEYBOARD with VARIATION SELECTOR-15, so it renders as text rather than as an emoji.
constexpr std::string_view unknownKeyLabel = "\u2328\uFE0E";

// Tested against the whole value in this order; the order is what every modifier label shows.
constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> modifierGlyphTable{{
    {0x40000, "⌃"},
    {0x80000, "⌥"},
    {0x20000, "⇧"},
    {0x100000, "⌘"},
}};

// Names a recorder may have stored for keys that have a glyph.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> labelSubstitutions{{
    {"Esc", "⎋"},
    {"Space", "␣"},
    {"Home", "↖"},
    {"End", "↘"},
    {"PgUp", "⇞"},
    {"PgDn", "⇟"},
}};

std::vector<std::string> modifierSymbols(std::uint64_t flags) {
    std::vector<std::string> result;
    for (const auto &[bit, glyph] : modifierGlyphTable)
        if (flags & bit)
            result.emplace_back(glyph);
    return result;
}

} // namespace

Shortcut::Shortcut(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel)
    : keyCode_(keyCode), modifiers_(modifiers & modifierMask), keyLabel_(std::move(keyLabel)) {}

Shortcut Shortcut::stored(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel) {
    Shortcut shortcut(keyCode, 0, std::move(keyLabel));
    shortcut.modifiers_ = modifiers;
    return shortcut;
}

bool Shortcut::matches(const Shortcut &other) const {
    return keyCode_ == other.keyCode_ && ((modifiers_ ^ other.modifiers_) & modifierMask) == 0;
}

bool Shortcut::isFunctionKey() const {
    return keyCode_ == functionKeyCode && modifiers_ == 0;
}

std::vector<std::string> Shortcut::symbols() const {
    auto result = modifierSymbols(modifiers_);
    result.push_back(resolvedKeyLabel());
    return result;
}

std::string Shortcut::display() const {
    std::string text;
    for (const auto &symbol : symbols())
        text += symbol;
    return text;
}

std::string Shortcut::modifierGlyphs(std::uint64_t flags) {
    std::string text;
    for (const auto &glyph : modifierSymbols(flags))
        text += glyph;
    return text;
}

std::string Shortcut::keyCapLabel(std::uint16_t keyCode, std::optional<std::string_view> characters) {
    const auto cap = std::find_if(keyCaps.begin(), keyCaps.end(),
                                  [keyCode](const KeyCap &entry) { return entry.keyCode == keyCode; });
    if (cap != keyCaps.end())
        return std::string(cap->label);
    if (characters) {
        auto label = Base::Text::uppercased(Base::Text::trimmed(*characters));
        if (!label.empty())
            return label;
    }
    return std::string(unknownKeyLabel);
}

std::string Shortcut::resolvedKeyLabel() const {
    auto label = Base::Text::trimmed(keyLabel_);
    // A recorder that knew no name for the key stores a placeholder such as "Key 105".
    if (label.empty() || Base::Text::matchesRegex(label, "^Key\\s+\\d+$"))
        return keyCapLabel(keyCode_, std::nullopt);
    for (const auto &[recorded, shown] : labelSubstitutions)
        if (label == recorded)
            return std::string(shown);
    return label;
}

Base::Json::Value Shortcut::toJson() const {
    return Base::Json::Value{{"keyCode", keyCode_}, {"modifiers", modifiers_}, {"keyLabel", keyLabel_}};
}

Shortcut Shortcut::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto keyCode = reader.requiredInteger<std::uint16_t>("keyCode");
    const auto modifiers = reader.requiredInteger<std::uint64_t>("modifiers");
    auto keyLabel = reader.requiredString("keyLabel");
    return stored(keyCode, modifiers, std::move(keyLabel));
}

} // namespace LunketCore

std::size_t std::hash<LunketCore::Shortcut>::operator()(const LunketCore::Shortcut &shortcut) const noexcept {
    std::size_t seed = std::hash<std::uint64_t>{}(shortcut.modifiers());
    const auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::uint16_t>{}(shortcut.keyCode()));
    combine(std::hash<std::string>{}(shortcut.keyLabel()));
    return seed;
}
