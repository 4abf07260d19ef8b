/*
 * Checks the window geometry with tables of rectangles whose origin is the bottom left corner, so
 * y grows upwards. The cases cover placing a window on a screen, widening the visible area where a
 * hidden Dock leaves a strip, choosing the screen a window belongs to, carrying a window to
 * another screen, and fitting it into bounds. Screens with a shifted origin are included so that a
 * formula that forgets the origin fails.
 */
#include "Domvel/WindowLayout.h"

#include <gtest/gtest.h>

#include <vector>

using Domvel::Action;
using Domvel::BottomLeftRect;
using Domvel::WindowLayout;

namespace SystemValues {
// Readable failures for the tables below.
void PrintTo(const BottomLeftRect &r, std::ostream *out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace SystemValues

TEST(WindowLayout, FramesOfEveryLayoutAction) {
    struct Case {
        Action action;
        BottomLeftRect screen;
        BottomLeftRect frame;
    };
    const BottomLeftRect laptop{0, 0, 1440, 875};
    const BottomLeftRect side{1440, -200, 1921, 1055}; // odd width, offset origin
    // Halves are not rounded: 1921 / 2 gives 960.5. The centred frame takes 60% of the width and
    // 75% of the height: on the laptop 1440 * 0.6 = 864, leaving (1440 - 864) / 2 = 288 on each
    // side. Actions with no layout of their own, such as minimize, answer the whole screen.
    const Case cases[] = {
        {Action::leftHalf, laptop, {0, 0, 720, 875}},
        {Action::rightHalf, laptop, {720, 0, 720, 875}},
        {Action::topHalf, laptop, {0, 437.5, 1440, 437.5}},
        {Action::bottomHalf, laptop, {0, 0, 1440, 437.5}},
        {Action::topLeft, laptop, {0, 437.5, 720, 437.5}},
        {Action::topRight, laptop, {720, 437.5, 720, 437.5}},
        {Action::bottomLeft, laptop, {0, 0, 720, 437.5}},
        {Action::bottomRight, laptop, {720, 0, 720, 437.5}},
        {Action::maximize, laptop, laptop},
        {Action::center, laptop, {288, 109.375, 864, 656.25}},
        {Action::restoreLayout, laptop, laptop},
        {Action::minimize, laptop, laptop},
        {Action::leftHalf, side, {1440, -200, 960.5, 1055}},
        {Action::rightHalf, side, {2400.5, -200, 960.5, 1055}},
        {Action::topRight, side, {2400.5, 327.5, 960.5, 527.5}},
        {Action::center, side, {1824.2, -68.125, 1152.6, 791.25}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowLayout::frame(c.action, c.screen), c.frame) << c.action.rawValue();
}

TEST(WindowLayout, UsableFrameGivesBackTheHidingDocksStrip) {
    struct Case {
        const char *name;
        BottomLeftRect screen;
        BottomLeftRect visible;
        bool hides;
        const char *position;
        BottomLeftRect usable;
    };
    const BottomLeftRect screen{0, 0, 1440, 900};
    const BottomLeftRect second{1440, 100, 1920, 1080};
    // Only the edge on the Dock's side moves out to the screen's edge; the opposite edge stays.
    // For the second display at the bottom, the top edge is 104 + 1051 = 1155, so starting from y
    // 100 the height becomes 1055. The space at the top of the screen is never given back. Any
    // position other than exact "left" or "right" follows the bottom rule, which changes nothing
    // for "Left" as y is already 0.
    const Case cases[] = {
        {"bottom, hiding", screen, {0, 4, 1440, 871}, true, "bottom", {0, 0, 1440, 875}},
        {"bottom, shown", screen, {0, 4, 1440, 871}, false, "bottom", {0, 4, 1440, 871}},
        {"left, hiding", screen, {4, 0, 1436, 875}, true, "left", {0, 0, 1440, 875}},
        {"right, hiding", screen, {0, 0, 1436, 875}, true, "right", {0, 0, 1440, 875}},
        {"left, shown", screen, {80, 0, 1360, 875}, false, "left", {80, 0, 1360, 875}},
        {"capitalised takes the bottom rule", screen, {4, 0, 1436, 875}, true, "Left", {4, 0, 1436, 875}},
        {"unknown position", screen, {0, 4, 1440, 871}, true, "", {0, 0, 1440, 875}},
        {"second display, left", second, {1444, 100, 1916, 1055}, true, "left", {1440, 100, 1920, 1055}},
        {"second display, right", second, {1440, 100, 1916, 1055}, true, "right", {1440, 100, 1920, 1055}},
        {"second display, bottom", second, {1440, 104, 1920, 1051}, true, "bottom", {1440, 100, 1920, 1055}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowLayout::usableFrame(c.screen, c.visible, c.hides, c.position), c.usable) << c.name;
}

TEST(WindowLayout, ScreenIndex) {
    const std::vector<BottomLeftRect> sideBySide{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    const std::vector<BottomLeftRect> stacked{{0, 0, 1000, 800}, {0, 800, 1000, 800}};
    // Two displays of different heights: a window straddling them in equal parts is nearer the
    // centre of the short one.
    const std::vector<BottomLeftRect> uneven{{0, 0, 1000, 1600}, {1000, 0, 1000, 400}};
    struct Case {
        const char *name;
        BottomLeftRect window;
        std::vector<BottomLeftRect> screens;
        std::optional<std::size_t> index;
    };
    // The largest shared area wins, then the nearest centre, then the earlier screen. In the
    // uneven case both parts are 100 by 200; the window's centre (1000, 100) is about 510 from
    // (1500, 200) but 860 from (500, 800), so index 1 is chosen. With no overlap the areas tie at
    // zero and the distance decides. An empty list has no answer.
    const Case cases[] = {
        {"empty list", {0, 0, 10, 10}, {}, std::nullopt},
        {"single display, no overlap", {5000, 5000, 10, 10}, {{0, 0, 1000, 800}}, 0},
        {"inside the second", {1200, 100, 300, 300}, sideBySide, 1},
        {"larger part on the second", {900, 100, 300, 300}, sideBySide, 1},
        {"larger part on the first", {800, 100, 300, 300}, sideBySide, 0},
        {"equal parts, nearer centre", {900, 0, 200, 200}, uneven, 1},
        {"full tie takes the earlier", {900, 100, 200, 300}, sideBySide, 0},
        {"full tie, stacked", {100, 700, 300, 200}, stacked, 0},
        {"no overlap takes the nearest centre", {2100, 300, 100, 100}, sideBySide, 1},
        {"no overlap, above", {100, 2000, 100, 100}, stacked, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowLayout::screenIndex(c.window, c.screens), c.index) << c.name;
}

TEST(WindowLayout, MoveKeepsTheRelativePlaceAndFits) {
    struct Case {
        const char *name;
        BottomLeftRect frame;
        BottomLeftRect from;
        BottomLeftRect to;
        BottomLeftRect result;
    };
    const BottomLeftRect laptop{0, 0, 1440, 875};
    const BottomLeftRect wide{1440, 0, 1920, 1055};
    // Place and size scale by the ratio of the two screens: 1920 / 1440 turns a width of 360 into
    // 480, and x 720, halfway across, lands at 1440 + 960 = 2400. A source with a zero side gives
    // no ratio, so neither axis is scaled and the frame is only fitted: x 100 becomes 1440, and a
    // width of 2000 is cut to 1920.
    const Case cases[] = {
        {"left edge, scaled", {0, 0, 360, 875}, laptop, wide, {1440, 0, 480, 1055}},
        {"right half", {720, 0, 720, 875}, laptop, wide, {2400, 0, 960, 1055}},
        {"back again", {2400, 0, 960, 1055}, wide, laptop, {720, 0, 720, 875}},
        {"zero-width source only fits", {100, 100, 2000, 500}, {0, 0, 0, 875}, wide, {1440, 100, 1920, 500}},
        {"zero-height source only fits", {100, 100, 200, 200}, {0, 0, 1440, 0}, wide, {1440, 100, 200, 200}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowLayout::move(c.frame, c.from, c.to), c.result) << c.name;
}

TEST(WindowLayout, FitShrinksAndShiftsAsLittleAsPossible) {
    const BottomLeftRect bounds{0, 0, 1440, 875};
    struct Case {
        const char *name;
        BottomLeftRect frame;
        BottomLeftRect result;
    };
    // Size is cut only where it exceeds the bounds, and then the frame is shifted just far enough.
    // At x 1300 a width of 400 would end at 1700, so x becomes 1440 - 400 = 1040; y 700 becomes
    // 875 - 300 = 575 in the same way.
    const Case cases[] = {
        {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"too large shrinks", {-50, -50, 2000, 1000}, bounds},
        {"over the right edge shifts left", {1300, 100, 400, 300}, {1040, 100, 400, 300}},
        {"over the top shifts down", {100, 700, 400, 300}, {100, 575, 400, 300}},
        {"below and left shifts in", {-100, -20, 400, 300}, {0, 0, 400, 300}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowLayout::fit(c.frame, bounds), c.result) << c.name;
}
