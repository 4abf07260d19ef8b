/*
 * Translates key codes, characters and event flags into Qt keys, modifiers and text by searching
 * small constant tables. Keys in the named table are settled by code alone, whatever the keyboard
 * layout; the rest depend on the characters in the event. The functions keep no state.
 */
#include "SimDesktop/Qt/KeyMapping.h"

#include "SimDesktop/Protocol/SystemValues.h"

#include <QList>

#include <array>
#include <utility>

namespace SimDesktopQt::KeyMapping {

namespace Flag = SimDesktop::EventFlag;

namespace {

// Read in both directions, by modifiers() and flags(), so the two stay inverse for these five
// bits. Other bits, such as Caps Lock, are dropped.
constexpr std::array<std::pair<std::uint64_t, Qt::KeyboardModifier>, 5> modifierTable{{
    {Flag::Command, Qt::ControlModifier},
    {Flag::Control, Qt::MetaModifier},
    {Flag::Alternate, Qt::AltModifier},
    {Flag::Shift, Qt::ShiftModifier},
    {Flag::NumericPad, Qt::KeypadModifier},
}};

constexpr std::array<std::pair<std::uint16_t, int>, 36> namedKeys{{
    {36, Qt::Key_Return},    {76, Qt::Key_Enter},   {48, Qt::Key_Tab},       {49, Qt::Key_Space},
    {51, Qt::Key_Backspace}, {117, Qt::Key_Delete}, {53, Qt::Key_Escape},    {115, Qt::Key_Home},
    {119, Qt::Key_End},      {116, Qt::Key_PageUp}, {121, Qt::Key_PageDown}, {123, Qt::Key_Left},
    {124, Qt::Key_Right},    {125, Qt::Key_Down},   {126, Qt::Key_Up},       {114, Qt::Key_Help},
    {122, Qt::Key_F1},       {120, Qt::Key_F2},     {99, Qt::Key_F3},        {118, Qt::Key_F4},
    {96, Qt::Key_F5},        {97, Qt::Key_F6},      {98, Qt::Key_F7},        {100, Qt::Key_F8},
    {101, Qt::Key_F9},       {109, Qt::Key_F10},    {103, Qt::Key_F11},      {111, Qt::Key_F12},
    {105, Qt::Key_F13},      {107, Qt::Key_F14},    {113, Qt::Key_F15},      {106, Qt::Key_F16},
    {64, Qt::Key_F17},       {79, Qt::Key_F18},     {80, Qt::Key_F19},       {110, Qt::Key_Menu},
}};

// Two codes sharing a key and flag are the two sides of the keyboard, which Qt's key value does
// not tell apart.
constexpr std::array<std::pair<std::uint16_t, ModifierKey>, 9> modifierKeys{{
    {55, {Qt::Key_Control, Flag::Command}},
    {54, {Qt::Key_Control, Flag::Command}},
    {59, {Qt::Key_Meta, Flag::Control}},
    {62, {Qt::Key_Meta, Flag::Control}},
    {58, {Qt::Key_Alt, Flag::Alternate}},
    {61, {Qt::Key_Alt, Flag::Alternate}},
    {56, {Qt::Key_Shift, Flag::Shift}},
    {60, {Qt::Key_Shift, Flag::Shift}},
    {57, {Qt::Key_CapsLock, Flag::AlphaShift}},
}};

// Zero can mean "not in the table" because no entry has a Qt key of 0.
int named(std::uint16_t keyCode) {
    for (const auto &[code, key] : namedKeys)
        if (code == keyCode)
            return key;
    return 0;
}

} // namespace

Qt::KeyboardModifiers modifiers(std::uint64_t flags) {
    Qt::KeyboardModifiers out;
    for (const auto &[flag, modifier] : modifierTable)
        if (flags & flag)
            out |= modifier;
    return out;
}

std::uint64_t flags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t out = 0;
    for (const auto &[flag, modifier] : modifierTable)
        if (modifiers & modifier)
            out |= flag;
    return out;
}

// Code 48 gives Key_Tab, or Key_Backtab with Shift, as Qt expects for backward focus moves. A code
// outside the table with the character "w" gives 87, which is Key_W.
int key(std::uint16_t keyCode, const std::string &charactersIgnoringModifiers, std::uint64_t flags) {
    if (int k = named(keyCode)) {
        if (k == Qt::Key_Tab && (flags & Flag::Shift))
            return Qt::Key_Backtab;
        return k;
    }
    const QString chars = QString::fromStdString(charactersIgnoringModifiers);
    if (chars.isEmpty())
        return Qt::Key_unknown;
    // Going through UCS-4 joins a surrogate pair into one code point; only the first one counts.
    const char32_t c = chars.toUcs4().value(0);
    // Qt names printable keys by their upper-case character.
    return static_cast<int>(QChar::toUpper(c));
}

QString text(std::uint16_t keyCode, const std::string &characters, std::uint64_t flags) {
    if (flags & (Flag::Command | Flag::Control))
        return {};
    const int k = named(keyCode);
    // Named keys type nothing except these four, so Escape or Backspace yields no text even if the
    // event carries a control character.
    if (k && k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Tab)
        return {};
    const QString chars = QString::fromStdString(characters);
    // One such character empties the whole text, not just its own place.
    for (QChar c : chars)
        // Function-key characters of the private-use block type nothing.
        if (c.unicode() >= 0xF700 && c.unicode() <= 0xF8FF)
            return {};
    return chars;
}

std::optional<ModifierKey> modifierKey(std::uint16_t keyCode) {
    for (const auto &[code, modifier] : modifierKeys)
        if (code == keyCode)
            return modifier;
    return std::nullopt;
}

} // namespace SimDesktopQt::KeyMapping
