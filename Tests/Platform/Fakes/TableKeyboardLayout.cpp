/*
 * Translates key codes to text from in-memory tables, with shift, caps lock and dead keys. The US
 * table is the base that the international and AZERTY layouts copy and then change, and
 * `translate` does the lookup for them all. The object holds no typing state: a pending accent
 * lives in the caller's `deadKeyState`, which must start at 0 and be passed back unchanged from
 * one key press to the next.
 */
#include "Platform/Fakes/TableKeyboardLayout.h"

#include <cctype>
#include <utility>
#include <vector>

namespace PlatformFakes {

namespace {

using Keys = std::map<std::uint16_t, TableKeyboardLayout::Key>;

// Mac key codes of the US ANSI keyboard with the unshifted and shifted characters.
Keys usKeys() {
    const std::vector<std::pair<std::uint16_t, std::pair<char16_t, char16_t>>> table = {
        {0, {u'a', u'A'}},        {1, {u's', u'S'}},   {2, {u'd', u'D'}},        {3, {u'f', u'F'}},
        {4, {u'h', u'H'}},        {5, {u'g', u'G'}},   {6, {u'z', u'Z'}},        {7, {u'x', u'X'}},
        {8, {u'c', u'C'}},        {9, {u'v', u'V'}},   {11, {u'b', u'B'}},       {12, {u'q', u'Q'}},
        {13, {u'w', u'W'}},       {14, {u'e', u'E'}},  {15, {u'r', u'R'}},       {16, {u'y', u'Y'}},
        {17, {u't', u'T'}},       {18, {u'1', u'!'}},  {19, {u'2', u'@'}},       {20, {u'3', u'#'}},
        {21, {u'4', u'$'}},       {22, {u'6', u'^'}},  {23, {u'5', u'%'}},       {24, {u'=', u'+'}},
        {25, {u'9', u'('}},       {26, {u'7', u'&'}},  {27, {u'-', u'_'}},       {28, {u'8', u'*'}},
        {29, {u'0', u')'}},       {30, {u']', u'}'}},  {31, {u'o', u'O'}},       {32, {u'u', u'U'}},
        {33, {u'[', u'{'}},       {34, {u'i', u'I'}},  {35, {u'p', u'P'}},       {36, {u'\r', u'\r'}},
        {37, {u'l', u'L'}},       {38, {u'j', u'J'}},  {39, {u'\'', u'"'}},      {40, {u'k', u'K'}},
        {41, {u';', u':'}},       {42, {u'\\', u'|'}}, {43, {u',', u'<'}},       {44, {u'/', u'?'}},
        {45, {u'n', u'N'}},       {46, {u'm', u'M'}},  {47, {u'.', u'>'}},       {48, {u'\t', u'\t'}},
        {49, {u' ', u' '}},       {50, {u'`', u'~'}},  {51, {u'\x08', u'\x08'}}, {53, {u'\x1b', u'\x1b'}},
        {76, {u'\x03', u'\x03'}},
    };
    Keys keys;
    for (const auto &[code, chars] : table)
        keys[code] = {std::u16string(1, chars.first), std::u16string(1, chars.second), false};
    return keys;
}

// The range check comes before `std::isalpha`, which is defined only for unsigned char values and
// EOF, while a char16_t can lie far outside them. Letters such as é are not counted, so caps lock
// leaves their keys unshifted.
bool isAsciiLetter(const std::u16string &s) {
    return s.size() == 1 && s[0] < 128 && std::isalpha(static_cast<int>(s[0]));
}

} // namespace

TableKeyboardLayout::TableKeyboardLayout(std::string identifier, std::map<std::uint16_t, Key> keys,
                                         std::map<std::u16string, std::u16string> compose)
    : identifier_(std::move(identifier)), keys_(std::move(keys)), compose_(std::move(compose)) {}

SystemValues::KeyTranslator::Translation
TableKeyboardLayout::translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                               std::uint32_t, std::uint32_t options, std::uint32_t &deadKeyState) const {
    if (keys_.empty())
        return {missingKeyDataStatus, {}};
    // A release types nothing and leaves `deadKeyState` alone, so letting go of the accent key
    // does not lose the accent.
    if (action == KeyAction::up)
        return {0, {}};
    const auto it = keys_.find(keyCode);
    if (it == keys_.end()) {
        // A key missing from the table types nothing and drops the pending accent.
        deadKeyState = 0;
        return {0, {}};
    }
    const Key &key = it->second;
    // Shift acts on every key, caps lock only on keys whose base is an ASCII letter: in `azerty`,
    // caps lock gives Q for code 0 but keeps & for code 18. Both together still select the shifted
    // text.
    const bool shifted = (modifierKeyState & shiftKeyState) != 0 ||
                         ((modifierKeyState & alphaLockState) != 0 && isAsciiLetter(key.base));
    std::u16string typed = shifted ? key.shifted : key.base;

    // The pending accent is remembered as the key code plus one, so 0 keeps meaning "none".
    std::u16string pending;
    if (deadKeyState != 0) {
        const auto dead = keys_.find(static_cast<std::uint16_t>(deadKeyState - 1));
        if (dead != keys_.end())
            pending = dead->second.base;
        // Cleared before the current key is handled, so an accent affects a single following
        // press.
        deadKeyState = 0;
    }
    // With the option set, a dead key goes on below as an ordinary key and types its character.
    if (key.dead && (options & noDeadKeysOption) == 0) {
        if (pending.empty()) {
            // Code 39 is stored as 40, and no text comes back until the next press.
            deadKeyState = keyCode + 1u;
            return {0, {}};
        }
        return {0, pending + typed}; // two accents in a row type both
    }
    if (pending.empty())
        return {0, typed};
    // Space after an accent types the accent alone, without the space.
    if (typed == u" ")
        return {0, pending};
    // In `usInternational`, ' then e gives é, while ' then x has no entry and gives both
    // characters, 'x.
    const auto composed = compose_.find(pending + typed);
    return {0, composed != compose_.end() ? composed->second : pending + typed};
}

TableKeyboardLayout TableKeyboardLayout::usANSI() {
    return {"com.apple.keylayout.US", usKeys()};
}

TableKeyboardLayout TableKeyboardLayout::usInternational() {
    Keys keys = usKeys();
    keys[39].dead = true;
    keys[50].dead = true;
    std::map<std::u16string, std::u16string> compose = {
        {u"'a", u"á"}, {u"'e", u"é"}, {u"'i", u"í"}, {u"'o", u"ó"}, {u"'u", u"ú"},
        {u"'A", u"Á"}, {u"'E", u"É"}, {u"'I", u"Í"}, {u"'O", u"Ó"}, {u"'U", u"Ú"},
        {u"`a", u"à"}, {u"`e", u"è"}, {u"`i", u"ì"}, {u"`o", u"ò"}, {u"`u", u"ù"},
        {u"`A", u"À"}, {u"`E", u"È"}, {u"`I", u"Ì"}, {u"`O", u"Ò"}, {u"`U", u"Ù"},
    };
    return {"com.apple.keylayout.USInternational-PC", std::move(keys), std::move(compose)};
}

TableKeyboardLayout TableKeyboardLayout::azerty() {
    // Keys not set below keep their US characters.
    Keys keys = usKeys();
    const auto set = [&](std::uint16_t code, std::u16string base, std::u16string shifted) {
        keys[code] = {std::move(base), std::move(shifted), false};
    };
    set(0, u"q", u"Q");
    set(12, u"a", u"A");
    set(6, u"w", u"W");
    set(13, u"z", u"Z");
    set(41, u"m", u"M");
    // Not a real French table: the F key moves too, so no code-3 shortcut can pass for F here.
    set(2, u"f", u"F");
    set(3, u"d", u"D");
    set(46, u",", u"?");
    set(18, u"&", u"1");
    set(19, u"é", u"2");
    set(20, u"\"", u"3");
    set(21, u"'", u"4");
    set(23, u"(", u"5");
    set(22, u"§", u"6");
    set(26, u"è", u"7");
    set(28, u"!", u"8");
    set(25, u"ç", u"9");
    set(29, u"à", u"0");
    return {"com.apple.keylayout.French", std::move(keys)};
}

// The empty key map is what makes `translate` return `missingKeyDataStatus`, even for a key
// release.
TableKeyboardLayout TableKeyboardLayout::withoutKeyData() {
    return {"com.example.empty", {}};
}

} // namespace PlatformFakes
