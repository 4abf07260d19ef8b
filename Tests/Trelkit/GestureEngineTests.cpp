/*
 * Checks how GestureEngine turns timed frames of contacts, clicks and flushes into gestures,
 * including the taps it holds back in case a second one follows. Most tests are tables: check
 * gives each case an engine of its own, plays its script and compares the resulting text. Order
 * matters within a script, since a pending tap, a finished swipe or a click changes what later
 * frames may yield. Two tests also drive the engine directly, to read its pending flush time and
 * to feed it random input.
 */
#include "FrameScript.h"

#include <gtest/gtest.h>

#include <random>

using namespace TrelkitTests;
using Trelkit::GestureEngine;

namespace {

// A script and the text it must yield: "@time title" entries joined by ", ", or an empty string
// when nothing may be reported. The flag comes last with a default, so a case mentions it only to
// turn double taps off.
struct Case {
    const char *what;
    Script script;
    std::string expected;
    bool doubleTapEnabled = true;
};

void check(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        GestureEngine engine;
        engine.setDoubleTapEnabled(c.doubleTapEnabled);
        EXPECT_EQ(play(engine, c.script), c.expected) << c.what;
    }
}

// Three fingers resting at x 0.3, 0.4 and 0.5 (ids 1, 2, 3).
const Touches three = row(3);

} // namespace

TEST(GestureEngine, TapsWaitForASecondTap) {
    // The window runs 0.32 s from the lift of the first tap. With lifts at 10.05 and 10.45, the
    // frame at 10.35 comes 0.3 s after the first, so that tap is held until the 10.45 frame finds
    // it due; the second waits in turn until 10.77 and leaves with the flush at 10.8.
    check({
        {"two taps 0.25 s apart make a double tap",
         Script().frame(10, three).lift(10.05).frame(10.2, three).lift(10.3).flush(11), "@10.3 三指双拍"},
        {"taps 0.4 s apart stay single; the first is reported by the next frame that is due",
         Script().frame(10, three).lift(10.05).frame(10.35, three).lift(10.45).flush(10.8),
         "@10.45 三指轻点, @10.8 三指轻点"},
        // 0.125 + 0.32 - 0.125 is 0.32 exactly in binary.
        {"a frame at the exact end of the window reports the tap",
         Script().frame(0.0625, three).lift(0.125).frame(0.125 + 0.32, three), "@0.445 三指轻点"},
        {"a flush before the window ends reports nothing",
         Script().frame(10, three).lift(10.05).flush(10.25).flush(10.375), "@10.375 三指轻点"},
        {"a tap with another finger count reports the older tap first",
         Script().frame(10, three).lift(10.05).frame(10.15, row(4)).lift(10.25).flush(10.6),
         "@10.25 三指轻点, @10.6 四指轻点"},
        {"a due tap precedes the swipe completed in the same frame",
         Script().frame(10, three).lift(10.05).frame(10.2, three).frame(10.4, shifted(three, -0.2, 0)),
         "@10.4 三指轻点, @10.4 三指左滑"},
        {"with double taps off a tap is reported as it lifts",
         Script().frame(10, three).lift(10.05).frame(10.2, three).lift(10.3),
         "@10.05 三指轻点, @10.3 三指轻点", false},
        {"two-finger scrolling drops the pending tap",
         Script()
             .frame(10, three)
             .lift(10.05)
             .frame(10.1, row(2))
             .frame(10.15, shifted(row(2), 0, 0.05))
             .lift(10.2)
             .flush(11),
         ""},
    });
}

TEST(GestureEngine, PendingFlushTimeFollowsThePendingTap) {
    GestureEngine engine;
    EXPECT_FALSE(engine.pendingFlushTime());
    engine.feed(three, 10);
    engine.feed({}, 10.05);
    ASSERT_TRUE(engine.pendingFlushTime());
    // 10.05 for the lift plus 0.32 for the window; the sum is rounded in binary, hence the
    // tolerance.
    EXPECT_NEAR(*engine.pendingFlushTime(), 10.37, 1e-9);
    // One flush falls 0.01 s before that time and the next 0.01 s after it; reporting the tap also
    // clears the pending time.
    EXPECT_TRUE(engine.flush(10.36).empty());
    EXPECT_EQ(engine.flush(10.38).size(), 1u);
    EXPECT_FALSE(engine.pendingFlushTime());
}

TEST(GestureEngine, SideTaps) {
    const Touches leftUp = without(three, 1);
    const Touches rightUp = without(three, 3);
    const Touches middleUp = without(three, 2);
    // A returning finger brings a new id, 4, so its place has to identify it: 0.33 is close enough
    // to the left finger's 0.3, while 0.21 is 0.09 away. The scripts that expect nothing lift at
    // 10.5 or 10.6, more than 0.3 s after landing, so no plain three-finger tap can blur the
    // result.
    check({
        {"the leftmost finger taps again within 0.08 of its place",
         Script()
             .frame(10, three)
             .frame(10.05, leftUp)
             .frame(10.25, with(leftUp, {4, 0.33, 0.45}))
             .lift(10.35),
         "@10.25 三指，左指轻点"},
        {"the rightmost finger taps again",
         Script()
             .frame(10, three)
             .frame(10.05, rightUp)
             .frame(10.25, with(rightUp, {4, 0.45, 0.55}))
             .lift(10.35),
         "@10.25 三指，右指轻点"},
        {"returning 0.35 s after the lift is too late",
         Script().frame(10, three).frame(10.05, leftUp).frame(10.4, with(leftUp, {4, 0.3, 0.5})).lift(10.5),
         ""},
        {"returning more than 0.08 away",
         Script().frame(10, three).frame(10.05, leftUp).frame(10.25, with(leftUp, {4, 0.21, 0.5})).lift(10.6),
         ""},
        {"the resting fingers moved meanwhile",
         Script()
             .frame(10, three)
             .frame(10.05, leftUp)
             .frame(10.25, with(shifted(leftUp, 0.04, 0), {4, 0.3, 0.5}))
             .lift(10.6),
         ""},
        {"a middle finger lifting makes no candidate",
         Script()
             .frame(10, three)
             .frame(10.05, middleUp)
             .frame(10.25, with(middleUp, {4, 0.4, 0.5}))
             .lift(10.6),
         ""},
        {"a new finger lands right of two resting fingers and lifts 0.1 s later",
         Script()
             .frame(10, three)
             .frame(10.05, middleUp)
             .frame(10.1, with(middleUp, {4, 0.62, 0.5}))
             .frame(10.2, middleUp)
             .lift(10.6),
         "@10.2 三指，右指轻点"},
        {"a new finger landing between the two makes no candidate",
         Script()
             .frame(10, three)
             .frame(10.05, middleUp)
             .frame(10.1, with(middleUp, {4, 0.42, 0.5}))
             .frame(10.2, middleUp)
             .lift(10.6),
         ""},
        {"a new finger lifting 0.3 s after landing is too slow",
         Script()
             .frame(10, three)
             .frame(10.05, middleUp)
             .frame(10.1, with(middleUp, {4, 0.62, 0.5}))
             .frame(10.4, middleUp)
             .lift(10.6),
         ""},
    });
}

TEST(GestureEngine, ClicksAndSuppression) {
    const Touches swiped = shifted(three, -0.2, 0);
    // A sequence yields one click: the repeat at 10.21 adds nothing, and the lift at 10.25, 0.1 s
    // after landing, no longer counts as a tap. In the swipe case the suppression ends with the
    // lift at 10.3, so the click at 10.55 on freshly landed fingers is reported.
    check({
        {"a click with four fingers resting drops the pending tap and their own tap",
         Script()
             .frame(10, three)
             .lift(10.05)
             .frame(10.15, row(4))
             .click(10.2)
             .click(10.21)
             .lift(10.25)
             .flush(11),
         "@10.2 四指点按"},
        {"five fingers", Script().frame(10, row(5)).click(10.1), "@10.1 五指点按"},
        {"two fingers", Script().frame(10, row(2)).click(10.1), ""},
        {"no fingers", Script().click(10.1), ""},
        {"after a swipe neither a side tap nor a click until every finger lifts",
         Script()
             .frame(10, three)
             .frame(10.1, swiped)
             .frame(10.15, without(swiped, 1))
             .frame(10.2, with(without(swiped, 1), {4, 0.1, 0.5}))
             .click(10.25)
             .lift(10.3)
             .frame(10.5, three)
             .click(10.55),
         "@10.1 三指左滑, @10.55 三指点按"},
        {"a side tap suppresses the click of the same sequence",
         Script()
             .frame(10, three)
             .frame(10.05, without(three, 1))
             .frame(10.25, with(without(three, 1), {4, 0.3, 0.5}))
             .click(10.3),
         "@10.25 三指，左指轻点"},
    });
}

TEST(GestureEngine, RepeatedContactIdsNeverBreakIt) {
    // Simulated or faulty input may repeat an identifier within one frame; then no anchor need be
    // missing when a finger count drops, and there is nothing to index.
    const Touches doubled{{1, 0.3, 0.5}, {1, 0.4, 0.5}, {2, 0.5, 0.5}};
    // The drop from three contacts to two at 10.05 leaves ids 1 and 2 both present, so looking for
    // the lifted finger by id finds none. The second drop loses id 2 and keeps id 1 twice.
    check({
        {"three contacts, two of one id, then two",
         Script()
             .frame(10, doubled)
             .frame(10.05, {{1, 0.3, 0.5}, {2, 0.5, 0.5}})
             .frame(10.1, doubled)
             .frame(10.15, {{1, 0.3, 0.5}, {1, 0.4, 0.5}})
             .lift(10.5),
         ""},
    });

    // The fixed seed repeats the same run on a given standard library, so a failure can be
    // reproduced.
    std::mt19937 random(8);
    // Three ids for up to six contacts make a repeat certain from four contacts on; a count of
    // zero is a full lift.
    std::uniform_int_distribution<int> count(0, 6), id(1, 3), step(0, 9);
    std::uniform_real_distribution<double> position(0, 1);
    GestureEngine engine;
    double time = 1;
    for (int frame = 0; frame < 20000; ++frame) {
        // Steps run from 0 to 0.03 s, so frames may share a timestamp but time does not run
        // backwards.
        time += 0.01 * step(random) / 3;
        const int kind = step(random);
        if (kind == 0) {
            engine.click();
        } else if (kind == 1) {
            engine.flush(time);
        } else {
            Touches touches;
            for (int i = count(random); i > 0; --i)
                touches.push_back({id(random), position(random), position(random)});
            const auto output = engine.feed(touches, time);
            // One frame can release a due tap and complete a gesture of its own, hence two.
            EXPECT_LE(output.size(), 2u);
            for (const auto &gesture : output)
                EXPECT_TRUE(gesture.fingers >= 3 && gesture.fingers <= 5) << gesture.title();
        }
    }
}
