/*
 * Pins the table of shortcut rules that turns control plus a letter into an arrow key. One call
 * builds the whole table; the first test checks chosen positions and a rule common to all entries,
 * the second compares two calls.
 */
#include "LunketCore/DirectionLayer.h"
#include "RuleFixtures.h"

#include <gtest/gtest.h>

using namespace RuleFixtures;

TEST(DirectionLayer, ControlLettersBecomeArrowsWithTheSameExtraModifiers) {
    const auto rules = LunketCore::DirectionLayer::rules();
    // Four letters times the eight subsets of the other three modifiers give 32. The letter
    // changes fastest: index 10 is 2 * 4 + 2, the third letter in the third modifier group.
    ASSERT_EQ(rules.size(), 32u);

    EXPECT_EQ(rules[0].name, "方向键 ←");
    EXPECT_EQ(rules[0].source, Shortcut(4, control, "H"));
    EXPECT_EQ(rules[0].target, Shortcut(123, 0, "←"));
    EXPECT_EQ(rules[1].target, Shortcut(125, 0, "↓"));
    EXPECT_EQ(rules[4].source, Shortcut(4, control | shift, "H"));
    EXPECT_EQ(rules[4].target, Shortcut(123, shift, "←"));
    EXPECT_EQ(rules[10].source, Shortcut(40, control | option, "K"));
    EXPECT_EQ(rules[31].name, "方向键 →");
    EXPECT_EQ(rules[31].source, Shortcut(37, 0x1E0000, "L"));
    // 0x1E0000 without the control bit 0x40000 leaves 0x1A0000.
    EXPECT_EQ(rules[31].target, Shortcut(124, 0x1A0000, "→"));

    for (const auto &made : rules) {
        EXPECT_EQ(made.source.modifiers() & control, control);
        EXPECT_EQ(made.target.modifiers() & control, 0u);
        EXPECT_EQ(made.source.modifiers() & ~control, made.target.modifiers());
        EXPECT_TRUE(made.enabled);
        EXPECT_FALSE(made.bundleID || made.note || made.action || made.resource || made.applicationBundleID ||
                     made.hideOnRepeat || made.trigger);
    }
}

TEST(DirectionLayer, EveryCallMakesNewIdsAndNothingElseNew) {
    const auto first = LunketCore::DirectionLayer::rules();
    auto second = LunketCore::DirectionLayer::rules();
    EXPECT_NE(first, second);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i].id, second[i].id);
        // With the ids made equal, the last comparison covers the remaining fields.
        second[i].id = first[i].id;
    }
    EXPECT_EQ(first, second);
}
