/*
 * Pins down the fixed texts and numbers of patterns, mouse buttons and modifier labels. Patterns
 * and buttons are checked in both directions, from the value to its stored form and back, and
 * input that only resembles a stored form must be refused. The previews also settle the
 * orientation that the patterns share: y grows downwards.
 */
#include "Sorvik/ModifierLabel.h"
#include "Sorvik/MouseGestureButton.h"
#include "Sorvik/MousePattern.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sorvik;

TEST(MousePattern, CatalogueInDeclarationOrder) {
    const struct {
        const char *raw, *title, *symbol;
    } expected[] = {
        {"L", "向左", "←"},           {"R", "向右", "→"},           {"U", "向上", "↑"},
        {"D", "向下", "↓"},           {"UL", "左上", "↖"},          {"UR", "右上", "↗"},
        {"DL", "左下", "↙"},          {"DR", "右下", "↘"},          {"D,R", "L 形", "↓ →"},
        {"D,L", "反 L 形", "↓ ←"},    {"U,R", "向上再向右", "↑ →"}, {"U,L", "向上再向左", "↑ ←"},
        {"R,D", "向右再向下", "→ ↓"}, {"R,U", "向右再向上", "→ ↑"}, {"DR,UR", "V 形", "↘ ↗"},
        {"UR,DR", "倒 V 形", "↗ ↘"},
    };
    const auto &all = MousePattern::allCases();
    // This has to stop the test on a mismatch, since the loop indexes `expected` by the size of
    // the catalogue.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), expected[i].raw);
        EXPECT_EQ(all[i].title(), expected[i].title);
        EXPECT_EQ(all[i].symbol(), expected[i].symbol);
        EXPECT_EQ(MousePattern::fromRawValue(expected[i].raw), all[i]);
    }
    EXPECT_EQ(MousePattern::fromRawValue("D,R"), MousePattern::l);
    // Raw values must match exactly: neither case nor spaces are forgiven, and "R,L" is refused
    // although both of its directions exist.
    EXPECT_FALSE(MousePattern::fromRawValue("d,r"));
    EXPECT_FALSE(MousePattern::fromRawValue("D, R"));
    EXPECT_FALSE(MousePattern::fromRawValue("R,L"));
    EXPECT_FALSE(MousePattern::fromRawValue(""));
}

TEST(MousePattern, DirectionsAndPreviewsUseScreenOrientation) {
    EXPECT_EQ(MousePattern(MousePattern::caret).directions(), (std::vector<std::string_view>{"UR", "DR"}));
    EXPECT_EQ(MousePattern(MousePattern::up).directions(), (std::vector<std::string_view>{"U"}));
    EXPECT_EQ(MousePattern(MousePattern::l).preview(), (std::vector<MousePoint>{{0, 0}, {0, 1}, {1, 1}}));
    // The peak of the caret is at y = -1 because up is negative on screen.
    EXPECT_EQ(MousePattern(MousePattern::caret).preview(),
              (std::vector<MousePoint>{{0, 0}, {1, -1}, {2, 0}}));
    EXPECT_EQ(MousePattern(MousePattern::upLeft).preview(), (std::vector<MousePoint>{{0, 0}, {-1, -1}}));
}

TEST(MouseGestureButton, NumbersTitlesAndJson) {
    EXPECT_EQ(MouseGestureButton(MouseGestureButton::right).rawValue(), 1);
    EXPECT_EQ(MouseGestureButton(MouseGestureButton::middle).title(), "中键");
    EXPECT_EQ(MouseGestureButton(MouseGestureButton::right).title(), "右键");
    EXPECT_EQ(MouseGestureButton::fromRawValue(2), MouseGestureButton::middle);
    // The first two are whole numbers that name no button here; the others are a fraction, a
    // boolean and a string, none of which may be converted to 1.
    for (const auto *bad : {"0", "3", "1.5", "true", "\"1\""}) {
        const auto value = Base::Json::parse(bad);
        EXPECT_THROW(MouseGestureButton::fromJson(Base::Json::Reader(value)), Base::Json::DecodeError) << bad;
    }
}

TEST(ModifierLabel, FixedOrderWithoutSeparators) {
    // The command bit is given first, yet the label puts shift first: the order is fixed by the
    // label.
    EXPECT_EQ(modifierLabel(0x100000 | 0x20000), "⇧⌘");
    // 0x1E0000 is 0x20000, 0x40000, 0x80000 and 0x100000 together.
    EXPECT_EQ(modifierLabel(0x1E0000), "⌃⌥⇧⌘");
    EXPECT_EQ(modifierLabel(0x800000), "");
}
