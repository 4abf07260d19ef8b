/*
 * Tests the Recognizer on its own, where a tap is reported at the last lift with no wait for a
 * second one. Scripts of frames are played into a fresh recognizer and the text of what it reports
 * is compared, so both the gesture and the frame that triggers it are fixed. The cases sit close
 * to the limits for time, movement, direction and radius, and several use times that binary
 * fractions hold exactly to land on the limit itself. Others check what silences a sequence or
 * starts it over.
 */
#include "FrameScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace TrelkitTests;
using Trelkit::Recognizer;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace RecognizerTests {

namespace {

// n fingers evenly around (0.5, 0.5) at distance r: drawing them in or out changes the radius
// without moving their centre.
Touches ring(int n, double r) {
    Touches touches;
    for (int i = 0; i < n; ++i) {
        // The first finger is straight above the centre and the rest follow anticlockwise; for n =
        // 4 they sit at the top, left, bottom and right. Ids depend on i alone, so rings of
        // different radius describe the same fingers moving.
        const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * i / n;
        touches.push_back({i + 1, 0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle)});
    }
    return touches;
}

struct Case {
    const char *what;
    Script script;
    std::string expected;
};

void check(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        // A sequence cut short by one script must not carry over into the next.
        Recognizer recognizer;
        EXPECT_EQ(play(recognizer, c.script), c.expected) << c.what;
    }
}

} // namespace

TEST(Recognizer, Taps) {
    const Touches three = row(3);
    // Removing contact 3 and adding it back under the same id moves that finger alone: 0.04 spoils
    // the tap, 0.03 does not.
    const Touches oneFingerWandered = with(without(three, 3), {3, 0.5 + 0.04, 0.5});
    const Touches oneFingerTrembled = with(without(three, 3), {3, 0.5 + 0.03, 0.5});
    // Duration counts from the first landing to the last lift, so fingers may arrive or leave one
    // at a time within 0.3 s. A replacement under a new id spoils the tap even when it lands in
    // the same place, as contact 9 does at 0.4.
    check({
        {"three fingers", Script().frame(10, three).frame(10.1, three).lift(10.25), "@10.25 三指轻点"},
        {"four fingers", Script().frame(10, row(4)).lift(10.2), "@10.2 四指轻点"},
        {"five fingers landing one by one", Script().frame(10, row(2)).frame(10.02, row(5)).lift(10.2),
         "@10.2 五指轻点"},
        // 0.125 + 0.3 - 0.125 is 0.3 exactly in binary: the lift falls on the edge itself.
        {"lifting exactly 0.3 s after landing is too slow", Script().frame(0.125, three).lift(0.125 + 0.3),
         ""},
        {"two fingers", Script().frame(10, row(2)).lift(10.1), ""},
        {"six fingers", Script().frame(10, row(6, 0.2)).lift(10.1), ""},
        {"a finger trembling within the stillness radius",
         Script().frame(10, three).frame(10.1, oneFingerTrembled).lift(10.2), "@10.2 三指轻点"},
        {"a finger wandering past it", Script().frame(10, three).frame(10.1, oneFingerWandered).lift(10.2),
         ""},
        {"fingers lifting one by one report at the last lift",
         Script()
             .frame(10, three)
             .frame(10.1, without(three, 1))
             .frame(10.15, row(1, 0.5, 0.1, 0.5, 3))
             .lift(10.2),
         "@10.2 三指轻点"},
        {"a finger replaced by a new contact",
         Script()
             .frame(10, three)
             .frame(10.05, without(three, 2))
             .frame(10.1, with(without(three, 2), {9, 0.4, 0.5}))
             .lift(10.2),
         ""},
    });
}

TEST(Recognizer, SwipesFireOnceAtTheFirstFramePastTheThreshold) {
    const Touches three = row(3, 0.4, 0.1, 0.4);
    // A move of 0.2 in ten frames adds 0.02 a frame: the sixth stands at 0.12, still too little,
    // and the seventh at 0.14 fires at 10.07. The three later frames add nothing. In the diagonal
    // case 0.2 against 0.16 is undecided and 0.25 against 0.16 is clear enough. The short move
    // yields no tap either, since the fingers did not stay still.
    check({
        {"four fingers left", Script().frame(10, row(4)).move(10, 0.01, 10, row(4), -0.2, 0).lift(10.2),
         "@10.07 四指左滑"},
        {"three right", Script().frame(10, three).move(10, 0.01, 10, three, 0.2, 0).lift(10.2),
         "@10.07 三指右滑"},
        // y grows upwards, towards the far edge of the trackpad.
        {"three up", Script().frame(10, three).move(10, 0.01, 10, three, 0, 0.2).lift(10.2),
         "@10.07 三指上滑"},
        {"five down", Script().frame(10, row(5)).move(10, 0.01, 10, row(5), 0, -0.2).lift(10.2),
         "@10.07 五指下滑"},
        {"0.12 stays below the default threshold",
         Script().frame(10, three).move(10, 0.01, 6, three, -0.12, 0).lift(10.2), ""},
        {"too diagonal, then clearly sideways",
         Script()
             .frame(10, three)
             .frame(10.05, shifted(three, 0.2, 0.16))
             .frame(10.1, shifted(three, 0.25, 0.16))
             .lift(10.2),
         "@10.1 三指右滑"},
        {"nothing decided while one of the fingers is up",
         Script().frame(10, three).frame(10.05, without(shifted(three, -0.2, 0), 1)).lift(10.1), ""},
    });
}

TEST(Recognizer, PinchAndSpreadWithThreeToFiveFingers) {
    const char *words[] = {"三", "四", "五"};
    // The two directions have different limits. Going from 0.2 to 0.16, four fifths of the start,
    // is a pinch, whereas going from 0.1 to 0.14 is not yet a spread and 0.16 is.
    for (int n = 3; n <= 5; ++n) {
        const std::string word = words[n - 3];
        check({
            {"drawing together",
             Script()
                 .frame(10, ring(n, 0.2))
                 .frame(10.01, ring(n, 0.18))
                 .frame(10.02, ring(n, 0.16))
                 .lift(10.1),
             "@10.02 " + word + "指合拢"},
            {"moving apart",
             Script()
                 .frame(10, ring(n, 0.1))
                 .frame(10.01, ring(n, 0.12))
                 .frame(10.02, ring(n, 0.14))
                 .frame(10.03, ring(n, 0.16))
                 .lift(10.1),
             "@10.03 " + word + "指张开"},
        });
    }
}

TEST(Recognizer, TwoFingerScrollingSilencesTheWholeSequence) {
    const Touches two = row(2, 0.4);
    const Touches scrolled = shifted(two, 0, 0.05);
    // Finger 1 goes from 0.4 to 0.35 and finger 2 from 0.5 to 0.55, so their displacements cancel
    // out. In the scrolled frame both move up by 0.05 and the mean is 0.05.
    const Touches apart{{1, 0.35, 0.5}, {2, 0.55, 0.5}};
    check({
        {"a third finger after scrolling",
         Script()
             .frame(10, two)
             .frame(10.02, scrolled)
             .frame(10.04, with(scrolled, {3, 0.6, 0.55}))
             .move(10.04, 0.01, 4, with(scrolled, {3, 0.6, 0.55}), 0, 0.2)
             .lift(10.2)
             .frame(10.5, row(3))
             .lift(10.6),
         "@10.6 三指轻点"},
        // The mean of the two displacement vectors counts, not the mean of their lengths: two
        // fingers moving apart are not scrolling, and a third finger can still swipe.
        {"two fingers moving apart",
         Script()
             .frame(10, two)
             .frame(10.02, apart)
             .frame(10.04, with(apart, {3, 0.7, 0.5}))
             .move(10.04, 0.01, 4, with(apart, {3, 0.7, 0.5}), 0, 0.2)
             .lift(10.2),
         "@10.07 三指上滑"},
    });
}

TEST(Recognizer, InvalidAndOutOfOrderFramesStartOver) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Touches edge{{1, 0.5, 0.5}, {2, 0.7, 0.0}, {3, 1.0, 1.0}};
    const Touches outside{{1, 0.5, 0.5}, {2, 0.7, 0.5}, {3, 1.0001, 0.5}};
    const Touches three = row(3);
    // A restart shows only through timing. With a NaN time between them, frames at 10 and 10.1 and
    // a lift at 10.35 make a tap of 0.25 s counted from 10.1, but 0.35 s from 10 would be too
    // slow. In the last case the shifted frame becomes the new starting position, so a tap remains
    // and no swipe.
    check({
        {"coordinates of 0 and 1 are on the trackpad", Script().frame(10, edge).lift(10.2), "@10.2 三指轻点"},
        // Had the first frame counted, the tap would have lasted 0.35 s.
        {"a coordinate past 1 resets", Script().frame(10, outside).frame(10.1, three).lift(10.35),
         "@10.35 三指轻点"},
        {"a NaN coordinate resets", Script().frame(10, {{1, nan, 0.5}}).frame(10.1, three).lift(10.35),
         "@10.35 三指轻点"},
        {"a NaN time resets", Script().frame(10, three).frame(nan, three).frame(10.1, three).lift(10.35),
         "@10.35 三指轻点"},
        {"a gap of 0.7 s starts a new sequence", Script().frame(10, three).frame(10.7, three).lift(10.9),
         "@10.9 三指轻点"},
        {"without the gap the tap is too slow", Script().frame(10, three).frame(10.5, three).lift(10.9), ""},
        // Exact in binary as well: a gap of exactly 0.6 s is not yet stale.
        {"a gap of exactly 0.6 s continues the sequence",
         Script().frame(0.125, three).frame(0.125 + 0.6, three).lift(0.125 + 0.6 + 0.125), ""},
        {"a frame from the past starts a new sequence",
         Script().frame(10, three).frame(10.2, three).frame(10.1, three).lift(10.3), "@10.3 三指轻点"},
        {"a swipe that began before a gap is judged afresh",
         Script().frame(10, three).frame(10.7, shifted(three, -0.2, 0)).lift(10.8), "@10.8 三指轻点"},
    });
}

TEST(Recognizer, ThresholdIsTheUsersSensitivity) {
    const Touches three = row(3, 0.4);
    Recognizer recognizer;
    recognizer.setThreshold(0.07);
    // Each frame adds 0.015: the fourth reaches 0.06 and the fifth 0.075, just past the 0.07 set
    // above.
    EXPECT_EQ(play(recognizer, Script().frame(10, three).move(10, 0.01, 10, three, -0.15, 0).lift(10.2)),
              "@10.05 三指左滑");
    // Starting over drops the sequence in progress but keeps the user's setting.
    recognizer.reset();
    EXPECT_EQ(recognizer.threshold(), 0.07);
}

} // namespace RecognizerTests
