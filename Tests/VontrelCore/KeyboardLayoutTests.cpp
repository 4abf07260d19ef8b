/*
 * Checks how the text a key produces becomes a one-character shortcut, and how the table of
 * shortcuts is gathered by asking a translation function, here a plain map, about each key code.
 */
#include "VontrelCore/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using VontrelCore::KeyboardLayout;

TEST(KeyboardLayout, OnlyOneAsciiLetterOrDigitAfterUpperCasingCounts) {
    // "" is what a dead key produces.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a", "A"}, {"Z", "Z"}, {"1", "1"}, {"-", {}}, {"", {}},        {"ı", "I"},   {"ß", {}},
        {"é", {}},  {"ab", {}}, {"ﬁ", {}},  {" ", {}}, {"a\u0301", {}}, {"\r\n", {}}, {"\xff", {}},
    };
    for (const auto &[produced, expected] : cases)
        EXPECT_EQ(KeyboardLayout::letter(produced), expected) << produced;
}

TEST(KeyboardLayout, TableHoldsTheLettersOfKeyCodesUpTo50) {
    // Codes 51 and 65 would give X and 5 but lie past the last code asked for, 50.
    const std::map<std::uint16_t, std::optional<std::string>> layout{
        {0, "a"}, {18, "1"}, {27, "-"}, {33, ""}, {50, "`"}, {49, " "}, {45, "n"}, {51, "x"}, {65, "5"}};
    int calls = 0;
    const KeyboardLayout::Translation translate = [&](std::uint16_t code) -> std::optional<std::string> {
        ++calls;
        const auto it = layout.find(code);
        return it == layout.end() ? std::nullopt : it->second;
    };
    const std::unordered_map<std::uint16_t, std::string> expected{{0, "A"}, {18, "1"}, {45, "N"}};
    EXPECT_EQ(KeyboardLayout::shortcutTable(translate), expected);
    EXPECT_EQ(calls, 51);
    EXPECT_EQ(KeyboardLayout::shortcut(0, translate), "A");
    EXPECT_EQ(KeyboardLayout::shortcut(7, translate), std::nullopt); // no layout or failed translation
}

} // namespace
