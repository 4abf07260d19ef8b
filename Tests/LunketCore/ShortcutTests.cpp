/*
 * Checks how a Shortcut stores, compares, displays and serialises a key with its modifiers. The
 * recurring distinction is between the constructor, which masks modifiers, and stored() and JSON
 * decoding, which keep every bit. Comparison follows the same split: matches() applies the mask
 * and ignores labels, while equality and hashing use the whole stored value. Display and key cap
 * tests go through tables of cases, and the JSON tests cover exact round trips and refused input.
 */
#include "LunketCore/Shortcut.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>

using LunketCore::Shortcut;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ShortcutTests {

namespace {

// Only the first four belong to the mask. The two on the next line serve as stray bits.
constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
constexpr std::uint64_t capsLock = 0x10000, fnFlag = 0x800000;
// The keyboard sign followed by the variation selector that asks for text style. It stands for a
// key that has no label.
const std::string unknownKey = "\u2328\uFE0E";

// The root path is "source", so an error about the key code names source.keyCode.
Shortcut decode(const std::string &json) {
    const auto value = Base::Json::parse(json);
    return Shortcut::fromJson(Base::Json::Reader(value, "source"));
}

} // namespace

TEST(Shortcut, OnlyTheInitialiserMasksModifiers) {
    // The mask removes the fn bit, leaving key 63 with no modifiers, and that is what counts as
    // the function key.
    const Shortcut made(63, fnFlag, "fn");
    EXPECT_EQ(made.modifiers(), 0u);
    EXPECT_TRUE(made.isFunctionKey());

    // 8388608 is fnFlag in decimal. Decoding keeps it, so the same key is no longer recognised as
    // the function key.
    const auto stored = decode(R"({"keyCode": 63, "modifiers": 8388608, "keyLabel": "fn"})");
    EXPECT_EQ(stored.modifiers(), fnFlag);
    EXPECT_FALSE(stored.isFunctionKey());
    EXPECT_EQ(Shortcut::stored(63, fnFlag, "fn"), stored);

    // Caps lock and the low bits are dropped, leaving 0x120000.
    EXPECT_EQ(Shortcut(0, capsLock | command | shift | 0xFF, "A").modifiers(), command | shift);
}

TEST(Shortcut, MatchingIgnoresLabelsAndBitsOutsideTheMask) {
    const Shortcut a(4, control, "H");
    const Shortcut otherLabel(4, control, "h");
    EXPECT_TRUE(a.matches(otherLabel));
    EXPECT_NE(a, otherLabel);
    // The label takes part in the hash, in line with equality. A container keyed by Shortcut
    // therefore does not find a shortcut that merely matches.
    EXPECT_NE(std::hash<Shortcut>{}(a), std::hash<Shortcut>{}(otherLabel));

    const auto withFn = Shortcut::stored(4, control | fnFlag, "H");
    EXPECT_TRUE(a.matches(withFn));
    EXPECT_TRUE(withFn.matches(a));
    EXPECT_NE(a, withFn); // equality compares the whole stored value

    EXPECT_FALSE(a.matches(Shortcut(4, control | shift, "H")));
    EXPECT_FALSE(a.matches(Shortcut(5, control, "H")));

    const std::unordered_set<Shortcut> set{a, otherLabel, withFn, Shortcut(4, control, "H")};
    // Four values go in, but the last equals a, so three remain.
    EXPECT_EQ(set.size(), 3u);
}

TEST(Shortcut, Display) {
    struct Case {
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        std::string label;
        std::string display;
    };
    // Labels are trimmed first, so " Esc " becomes ⎋, while "esc" stays as it is. A label of the
    // form "Key" plus a number is looked up in the key cap table: 105 gives F13, and 106 has no
    // entry and gives the unknown sign. An empty or blank label gives that sign too.
    const Case cases[] = {
        {0, command | shift, "a", "⇧⌘a"}, // a recorded label is never upper-cased
        {123, command, "←", "⌘←"},
        {63, 0, "fn", "fn"},
        {53, control, " Esc ", "⌃⎋"},
        {49, option, "Space", "⌥␣"},
        {115, 0, "Home", "↖"},
        {119, 0, "End", "↘"},
        {116, 0, "PgUp", "⇞"},
        {121, 0, "PgDn", "⇟"},
        {53, 0, "esc", "esc"}, // substitutions are exact
        {105, 0, "Key 105", "F13"},
        {105, 0, "Key\t 105", "F13"},
        {105, 0, "Key ١٠٥", "F13"}, // any decimal digit, as the regular expression engine defines it
        {105, 0, "key 105", "key 105"},
        {105, 0, "Key 105x", "Key 105x"},
        {106, 0, "Key 106", unknownKey},
        {106, 0, "", unknownKey},
        {106, 0, " \u3000\n", unknownKey},
        {40, control | option | shift | command, "K", "⌃⌥⇧⌘K"},
        {40, command | fnFlag | capsLock, "K", "⌘K"}, // stray stored bits show no glyph
    };
    for (const auto &c : cases) {
        // stored() is needed here, as the constructor would remove the stray bits before display()
        // saw them.
        const auto shortcut = Shortcut::stored(c.keyCode, c.modifiers, c.label);
        EXPECT_EQ(shortcut.display(), c.display) << c.keyCode << " \"" << c.label << "\"";
    }
    // One entry for each modifier glyph, then the key itself.
    EXPECT_EQ(Shortcut(40, control | shift, "K").symbols(), (std::vector<std::string>{"⌃", "⇧", "K"}));
    EXPECT_EQ(Shortcut(40, 0, "K").symbols(), (std::vector<std::string>{"K"}));
}

TEST(Shortcut, ModifierGlyphs) {
    // The glyph order is fixed as ⌃⌥⇧⌘ and bits outside the mask add nothing.
    EXPECT_EQ(Shortcut::modifierGlyphs(command | shift), "⇧⌘");
    EXPECT_EQ(Shortcut::modifierGlyphs(command | shift | option | control | fnFlag), "⌃⌥⇧⌘");
    EXPECT_EQ(Shortcut::modifierGlyphs(fnFlag | capsLock), "");
}

TEST(Shortcut, KeyCapLabel) {
    struct Case {
        std::uint16_t keyCode;
        std::optional<std::string> characters;
        std::string label;
    };
    // The table is asked first, then the typed characters, trimmed and upper-cased, and last comes
    // the unknown sign. Upper-casing may lengthen the text, as ß becomes SS, so a label is not
    // always one character.
    const Case cases[] = {
        {0, "q", "A"}, // the table wins over the characters
        {93, " ¥ ", "¥"},
        {10, "ß", "SS"},
        {10, "é", "É"},
        {10, "i", "I"}, // no Turkish dotted capital
        {10, " \n", unknownKey},
        {10, std::nullopt, unknownKey},
        {55, std::nullopt, unknownKey}, // modifier keys have no cap
        {64, std::nullopt, unknownKey}, // F17
        {27, "-", "\u2212"},
        {78, std::nullopt, "\u2212"},
        {65, std::nullopt, "\u00B7"},
        {42, std::nullopt, "\\"},
        {63, std::nullopt, "fn"},
        {22, std::nullopt, "6"},
        {23, std::nullopt, "5"},
        {71, std::nullopt, "⌧"},
        {76, std::nullopt, "⌤"},
        {114, std::nullopt, "↙"},
        {122, std::nullopt, "F1"},
        {113, std::nullopt, "F15"},
        {65535, "x", "X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Shortcut::keyCapLabel(c.keyCode, c.characters), c.label) << c.keyCode;
    // Pins the sign to its exact UTF-8 bytes, apart from how the escapes above are encoded.
    EXPECT_EQ(unknownKey, "\xE2\x8C\xA8\xEF\xB8\x8E");
}

TEST(Shortcut, KeyCapTableHasNinetySixKeysWithDistinctLabelsPerBlock) {
    int caps = 0;
    std::set<std::string> letters;
    // The counter is wider than 16 bits because a 16-bit one would wrap at 0xFFFF and the loop
    // would not end. Passing no characters makes the table the only source of labels.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto label = Shortcut::keyCapLabel(static_cast<std::uint16_t>(code), std::nullopt);
        if (label == unknownKey)
            continue;
        ++caps;
        // size() counts bytes, so this selects single ASCII capitals and skips names such as F1
        // and multi-byte glyphs.
        if (label.size() == 1 && label[0] >= 'A' && label[0] <= 'Z')
            letters.insert(label);
    }
    EXPECT_EQ(caps, 96);
    EXPECT_EQ(letters.size(), 26u);
}

TEST(Shortcut, JsonRoundTripKeepsEveryBit) {
    // The largest 64-bit value has to be written digit for digit. Passing through a double would
    // round it to 2 to the power of 64.
    const auto shortcut = Shortcut::stored(65535, UINT64_MAX, "⌘/\"");
    EXPECT_EQ(
        Base::Json::write(shortcut.toJson()),
        "{\n  \"keyCode\": 65535,\n  \"keyLabel\": \"⌘/\\\"\",\n  \"modifiers\": 18446744073709551615\n}");
    const auto value = shortcut.toJson();
    EXPECT_EQ(Shortcut::fromJson(Base::Json::Reader(value)), shortcut);
    // A number with a zero fraction is accepted as an integer, and unknown keys are ignored.
    EXPECT_EQ(decode(R"({"keyCode": 4.0, "modifiers": 0, "keyLabel": "H", "extra": [1]})"),
              Shortcut(4, 0, "H"));
}

TEST(Shortcut, JsonDecodeErrors) {
    // The limits are tested just outside the range: 65536 for the 16-bit key code, and 2 to the
    // power of 64, written as a float, for the modifiers. Booleans and numeric strings do not pass
    // as numbers.
    const std::string bad[] = {
        R"([])",
        R"({"modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": null, "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": true, "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": 65536, "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": -1, "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": 4.5, "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": "4", "modifiers": 0, "keyLabel": "A"})",
        R"({"keyCode": 4, "keyLabel": "A"})",
        R"({"keyCode": 4, "modifiers": -1, "keyLabel": "A"})",
        R"({"keyCode": 4, "modifiers": 1.8446744073709552e19, "keyLabel": "A"})",
        R"({"keyCode": 4, "modifiers": false, "keyLabel": "A"})",
        R"({"keyCode": 4, "modifiers": 0})",
        R"({"keyCode": 4, "modifiers": 0, "keyLabel": 7})",
    };
    for (const auto &json : bad)
        EXPECT_THROW(decode(json), Base::Json::DecodeError) << json;
}

TEST(Shortcut, JsonErrorNamesTheFirstBadFieldInFieldOrder) {
    try {
        // All three fields are bad, and keyCode stands last in the text, yet it is the one
        // reported.
        decode(R"({"keyLabel": 1, "modifiers": true, "keyCode": 70000})");
        FAIL();
    } catch (const Base::Json::DecodeError &error) {
        EXPECT_NE(error.description().find("source.keyCode"), std::string::npos) << error.description();
    }
}

} // namespace ShortcutTests
