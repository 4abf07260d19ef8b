/*
 * Compares, labels, stores and hashes a key combination made of a key code, modifier bits and a
 * recorded label. Matching looks at the key code and the masked modifiers alone, while JSON and
 * the hash use the fields exactly as held. Display text is derived on demand: modifier glyphs in
 * table order, then a key label resolved from the recorded one or, failing that, from the key
 * code.
 */
#include "LunketCore/Shortcut.h"

#include "Base/Text.h"
#include "SystemValues/KeyCodes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace LunketCore {

namespace {

namespace K = SystemValues::KeyCode;

// The table's length is written out, so adding a key means raising it as well; surplus entries do
// not compile. Labels are not unique: the main and keypad digits share theirs, so a label cannot
// be turned back into a key code.
struct KeyCap {
    std::uint16_t keyCode;
    std::string_view label;
};

// Keys missing here (the modifier keys, F16 to F20, the ISO section key …) are labelled from the
// characters they produce.
constexpr std::array<KeyCap, 96> keyCaps{{
    // Letters
    {K::A, "A"},
    {K::S, "S"},
    {K::D, "D"},
    {K::F, "F"},
    {K::H, "H"},
    {K::G, "G"},
    {K::Z, "Z"},
    {K::X, "X"},
    {K::C, "C"},
    {K::V, "V"},
    {K::B, "B"},
    {K::Q, "Q"},
    {K::W, "W"},
    {K::E, "E"},
    {K::R, "R"},
    {K::Y, "Y"},
    {K::T, "T"},
    {K::O, "O"},
    {K::U, "U"},
    {K::I, "I"},
    {K::P, "P"},
    {K::L, "L"},
    {K::J, "J"},
    {K::K, "K"},
    {K::N, "N"},
    {K::M, "M"},
    // Digits of the main block
    {K::Digit1, "1"},
    {K::Digit2, "2"},
    {K::Digit3, "3"},
    {K::Digit4, "4"},
    {K::Digit6, "6"},
    {K::Digit5, "5"},
    {K::Digit9, "9"},
    {K::Digit7, "7"},
    {K::Digit8, "8"},
    {K::Digit0, "0"},
    // Punctuation; the minus key shows U+2212 MINUS SIGN, not the hyphen
    {K::Equal, "="},
    {K::Minus, "\u2212"},
    {K::RightBracket, "]"},
    {K::LeftBracket, "["},
    {K::Quote, "'"},
    {K::Semicolon, ";"},
    {K::Backslash, "\\"},
    {K::Comma, ","},
    {K::Slash, "/"},
    {K::Period, "."},
    {K::Grave, "`"},
    // Editing and system keys
    {K::Return, "↩"},
    {K::Tab, "⇥"},
    {K::Space, "␣"},
    {K::Delete, "⌫"},
    {K::Escape, "⎋"},
    {K::Function, "fn"},
    {K::ForwardDelete, "⌦"},
    {K::Help, "↙"},
    // Navigation
    {K::Home, "↖"},
    {K::PageUp, "⇞"},
    {K::End, "↘"},
    {K::PageDown, "⇟"},
    {K::LeftArrow, "←"},
    {K::RightArrow, "→"},
    {K::DownArrow, "↓"},
    {K::UpArrow, "↑"},
    // Numeric keypad; the decimal key shows U+00B7, the minus key U+2212
    {K::KeypadDecimal, "\u00B7"},
    {K::KeypadMultiply, "*"},
    {K::KeypadPlus, "+"},
    {K::KeypadClear, "⌧"},
    {K::KeypadDivide, "/"},
    {K::KeypadEnter, "⌤"},
    {K::KeypadMinus, "\u2212"},
    {K::KeypadEquals, "="},
    {K::Keypad0, "0"},
    {K::Keypad1, "1"},
    {K::Keypad2, "2"},
    {K::Keypad3, "3"},
    {K::Keypad4, "4"},
    {K::Keypad5, "5"},
    {K::Keypad6, "6"},
    {K::Keypad7, "7"},
    {K::Keypad8, "8"},
    {K::Keypad9, "9"},
    // Function keys
    {K::F1, "F1"},
    {K::F2, "F2"},
    {K::F3, "F3"},
    {K::F4, "F4"},
    {K::F5, "F5"},
    {K::F6, "F6"},
    {K::F7, "F7"},
    {K::F8, "F8"},
    {K::F9, "F9"},
    {K::F10, "F10"},
    {K::F11, "F11"},
    {K::F12, "F12"},
    {K::F13, "F13"},
    {K::F14, "F14"},
    {K::F15, "F15"},
}};

// U+2328 KEYBOARD with VARIATION SELECTOR-15, so it renders as text rather than as an emoji.
constexpr std::string_view unknownKeyLabel = "\u2328\uFE0E";

// Tested against the whole value in this order; the order is what every modifier label shows.
constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> modifierGlyphTable{{
    {SystemValues::EventFlag::Control, "⌃"},
    {SystemValues::EventFlag::Alternate, "⌥"},
    {SystemValues::EventFlag::Shift, "⇧"},
    {SystemValues::EventFlag::Command, "⌘"},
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

// Bits without a glyph are passed over silently. The table sets the order, so Command with Shift
// gives ⇧ then ⌘ however the flags were combined.
std::vector<std::string> modifierSymbols(std::uint64_t flags) {
    std::vector<std::string> result;
    for (const auto &[bit, glyph] : modifierGlyphTable)
        if (flags & bit)
            result.emplace_back(glyph);
    return result;
}

} // namespace

// Drops bits outside the mask, unlike `stored`, so a shortcut built here carries only bits that
// matching looks at.
Shortcut::Shortcut(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel)
    : keyCode_(keyCode), modifiers_(modifiers & modifierMask), keyLabel_(std::move(keyLabel)) {}

// Passes 0 to the constructor and then sets the field directly, which gets round the mask. Bits
// read from JSON therefore survive being written again, and `modifiers()` may return bits that
// `matches` ignores.
Shortcut Shortcut::stored(std::uint16_t keyCode, std::uint64_t modifiers, std::string keyLabel) {
    Shortcut shortcut(keyCode, 0, std::move(keyLabel));
    shortcut.modifiers_ = modifiers;
    return shortcut;
}

// The exclusive or leaves the bits in which the two differ, and the mask then discards those that
// do not count. Labels are not compared, so one key recorded under two names still matches.
bool Shortcut::matches(const Shortcut &other) const {
    return keyCode_ == other.keyCode_ && ((modifiers_ ^ other.modifiers_) & modifierMask) == 0;
}

// Tests the modifiers as held, without the mask: a stored extra bit makes this false even where
// `matches` would ignore it.
bool Shortcut::isFunctionKey() const {
    return keyCode_ == SystemValues::KeyCode::Function && modifiers_ == 0;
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

// The table wins over `characters`, so a listed key keeps its label whatever it produces.
// Characters serve only unlisted keys, and if trimming leaves nothing of them the keyboard glyph
// is returned, so the result is not empty.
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
    // The comparison is exact and case-sensitive: `Esc` becomes ⎋, while `esc` is returned as
    // recorded. A label that reaches the end is shown even if it disagrees with the key code.
    for (const auto &[recorded, shown] : labelSubstitutions)
        if (label == recorded)
            return std::string(shown);
    return label;
}

// Writes the recorded label, not the resolved one, so a change to the label tables also reaches
// shortcuts saved earlier.
Base::Json::Value Shortcut::toJson() const {
    return Base::Json::Value{{"keyCode", keyCode_}, {"modifiers", modifiers_}, {"keyLabel", keyLabel_}};
}

// Goes through `stored`, because the public constructor would strip unmasked bits and the next
// save would lose them.
Shortcut Shortcut::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto keyCode = reader.requiredInteger<std::uint16_t>("keyCode");
    const auto modifiers = reader.requiredInteger<std::uint64_t>("modifiers");
    auto keyLabel = reader.requiredString("keyLabel");
    return stored(keyCode, modifiers, std::move(keyLabel));
}

} // namespace LunketCore

// Covers the label and the unmasked modifiers, so two shortcuts for which `matches` is true can
// hash differently. A hash container must therefore not use `matches` as its equality; a lookup by
// key needs a key built from the masked fields.
std::size_t std::hash<LunketCore::Shortcut>::operator()(const LunketCore::Shortcut &shortcut) const noexcept {
    std::size_t seed = std::hash<std::uint64_t>{}(shortcut.modifiers());
    const auto combine = [&seed](std::size_t value) {
        // Mixes each value with shifted copies of the running seed, so the result depends on the
        // order of the calls as well as on the values.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::uint16_t>{}(shortcut.keyCode()));
    combine(std::hash<std::string>{}(shortcut.keyLabel()));
    return seed;
}
