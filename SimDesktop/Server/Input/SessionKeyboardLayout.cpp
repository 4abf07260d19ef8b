/*
 * Turns key codes into characters and text back into key strokes, for the layout named by id_.
 * Both directions read the same table through lookup(), so a layout change there affects typing
 * and text entry alike. translate() applies shift, caps lock and dead keys, and keeps no state:
 * the caller passes the returned dead-key state into the next call. characters() wraps it for one
 * key and encodes UTF-8, while strokesFor() decodes UTF-8 and searches the table.
 */
#include "SimDesktop/Server/Input/SessionKeyboardLayout.h"

#include <array>
#include <stdexcept>

namespace SimDesktop {

namespace {

constexpr std::int32_t LayoutMissing = -25341;

struct Key {
    char16_t plain;
    char16_t shifted;
};

// US ANSI, codes 0–50 (0 = no character).
constexpr std::array<Key, 51> Us = {{
    {'a', 'A'},   {'s', 'S'}, {'d', 'D'},  {'f', 'F'}, {'h', 'H'},   {'g', 'G'}, {'z', 'Z'}, {'x', 'X'},
    {'c', 'C'},   {'v', 'V'}, {0, 0},      {'b', 'B'}, {'q', 'Q'},   {'w', 'W'}, {'e', 'E'}, {'r', 'R'},
    {'y', 'Y'},   {'t', 'T'}, {'1', '!'},  {'2', '@'}, {'3', '#'},   {'4', '$'}, {'6', '^'}, {'5', '%'},
    {'=', '+'},   {'9', '('}, {'7', '&'},  {'-', '_'}, {'8', '*'},   {'0', ')'}, {']', '}'}, {'o', 'O'},
    {'u', 'U'},   {'[', '{'}, {'i', 'I'},  {'p', 'P'}, {'\r', '\r'}, {'l', 'L'}, {'j', 'J'}, {'\'', '"'},
    {'k', 'K'},   {';', ':'}, {'\\', '|'}, {',', '<'}, {'/', '?'},   {'n', 'N'}, {'m', 'M'}, {'.', '>'},
    {'\t', '\t'}, {' ', ' '}, {'`', '~'},
}};

// Codes 51 and 53 lie past the end of the table, so they are answered before the bounds check. The
// azerty switch lists only the keys that differ; the rest, and every other layout id, fall through
// to the US entry. Code 12, for instance, is 'q' in the table but 'a' on azerty.
Key lookup(const std::string &layout, std::uint32_t code) {
    if (code == 53)
        return {0x1B, 0x1B};
    if (code == 51)
        return {0x7F, 0x7F};
    if (code >= Us.size())
        return {0, 0};
    Key k = Us[code];
    if (layout == "azerty") {
        switch (code) {
        case 0:
            return {'q', 'Q'};
        case 12:
            return {'a', 'A'};
        case 6:
            return {'w', 'W'};
        case 13:
            return {'z', 'Z'};
        case 3:
            return {'g', 'G'};
        case 5:
            return {'f', 'F'};
        case 41:
            return {'m', 'M'};
        case 46:
            return {',', '?'};
        case 18:
            return {'&', '1'};
        case 19:
            return {u'\u00E9', '2'};
        case 20:
            return {'"', '3'};
        case 21:
            return {'\'', '4'};
        case 23:
            return {'(', '5'};
        case 22:
            return {u'\u00A7', '6'};
        case 26:
            return {u'\u00E8', '7'};
        case 28:
            return {'!', '8'};
        case 25:
            return {u'\u00E7', '9'};
        case 29:
            return {u'\u00E0', '0'};
        default:
            break;
        }
    }
    return k;
}

// Encodes one UTF-16 unit in one to three bytes; surrogate pairs are not joined. U+00E9 takes the
// middle branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void appendUtf8(std::string &out, char16_t c) {
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t utf8Length(const std::string &text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // Continuation bytes cannot lead. C0 and C1 could only start overlong forms, and F5 upwards
    // would exceed U+10FFFF, so all of these give 0.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    // Must precede the loop, which would otherwise read past the end of a truncated sequence.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Needs a length that utf8Length() accepted, since it indexes leadMask and checks nothing itself.
// For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is U+00E9.
char32_t decodeUtf8(const std::string &text, std::size_t i, std::size_t length) {
    static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(text[i]) & leadMask[length];
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

// The three strings run in parallel, so a new base letter needs an entry at the same index in
// each. Returning 0 tells translate() that the pair does not combine.
char16_t compose(std::uint32_t dead, char16_t base) {
    // dead 1 = acute, 2 = grave
    const char16_t *from = u"aeiouAEIOU";
    const char16_t *acute = u"\u00E1\u00E9\u00ED\u00F3\u00FA\u00C1\u00C9\u00CD\u00D3\u00DA";
    const char16_t *grave = u"\u00E0\u00E8\u00EC\u00F2\u00F9\u00C0\u00C8\u00CC\u00D2\u00D9";
    for (int i = 0; from[i]; ++i)
        if (from[i] == base)
            return dead == 1 ? acute[i] : grave[i];
    return 0;
}

} // namespace

std::string SessionKeyboardLayout::name() const {
    if (id_ == "deadkeys")
        return "U.S. International";
    if (id_ == "azerty")
        return "French";
    if (id_ == "none")
        return "";
    return "U.S.";
}

SessionKeyboardLayout::Result SessionKeyboardLayout::translate(std::uint32_t keyCode, bool,
                                                               std::uint32_t modifierState,
                                                               std::uint32_t deadKeyState) const {
    Result r;
    if (id_ == "none") {
        r.status = LayoutMissing;
        return r;
    }
    bool shift = modifierState & 0x02;
    bool caps = modifierState & 0x04;
    Key k = lookup(id_, keyCode);
    char16_t c = shift ? k.shifted : k.plain;
    // Caps lock touches only a to z, so digits and accented letters keep their unshifted form, and
    // shift with caps still gives a capital.
    if (caps && c >= 'a' && c <= 'z')
        c = static_cast<char16_t>(c - 'a' + 'A');
    // A dead key yields no character, only the state for the next call. With a state already
    // pending this is skipped, so pressing key 39 twice gives the acute accent followed by an
    // apostrophe.
    if (id_ == "deadkeys" && !shift && (keyCode == 39 || keyCode == 50) && deadKeyState == 0) {
        r.deadKeyState = keyCode == 39 ? 1 : 2;
        return r;
    }
    // After key 39, 'e' gives U+00E9, a space gives a plain apostrophe, and 'x' gives the accent
    // and then 'x' from the code below.
    if (deadKeyState != 0) {
        char16_t accent = deadKeyState == 1 ? u'\u00B4' : u'`';
        if (c == ' ') {
            r.characters.push_back(deadKeyState == 1 ? u'\'' : u'`');
            return r;
        }
        if (char16_t composed = compose(deadKeyState, c)) {
            r.characters.push_back(composed);
            return r;
        }
        r.characters.push_back(accent);
    }
    if (c)
        r.characters.push_back(c);
    return r;
}

std::string SessionKeyboardLayout::characters(std::uint32_t keyCode, std::uint64_t flags) const {
    std::uint32_t state = 0;
    if (flags & 0x20000)
        state |= 0x02;
    if (flags & 0x10000)
        state |= 0x04;
    // Starts with no pending dead key, so a dead key pressed alone gives an empty string, as does
    // the "none" layout.
    Result r = translate(keyCode, true, state, 0);
    std::string out;
    for (char16_t c : r.characters)
        appendUtf8(out, c);
    return out;
}

bool SessionKeyboardLayout::keyFor(char32_t c, Stroke &stroke) const {
    if (id_ == "none")
        return false;
    // Runs to 53 to reach the code lookup() handles beyond the table. The lowest matching code
    // wins: on azerty ',' sits on both 43 and 46, and 43 is returned. Shift is requested only when
    // the plain character does not match.
    for (std::uint32_t code = 0; code <= 53; ++code) {
        Key k = lookup(id_, code);
        if (k.plain == c || k.shifted == c) {
            stroke = {code, k.plain != c};
            return true;
        }
    }
    return false;
}

// All or nothing: one malformed sequence or unmapped character throws, and no strokes are returned
// for the text before it.
std::vector<SessionKeyboardLayout::Stroke> SessionKeyboardLayout::strokesFor(const std::string &text) const {
    std::vector<Stroke> strokes;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0)
            throw std::invalid_argument("the text is not valid UTF-8");
        Stroke stroke;
        if (!keyFor(decodeUtf8(text, i, length), stroke))
            throw std::invalid_argument("the layout has no key for '" + text.substr(i, length) + "'");
        strokes.push_back(stroke);
        i += length;
    }
    return strokes;
}

} // namespace SimDesktop
