/*
 * Checks the judgements on recorded evidence with tables of hand-made values: whether a window
 * came back to its frame, whether it passed through the left half on its way to the right, and
 * whether media key words form a held press. No window or key is touched. Each row carries its
 * expected verdict, and the rows sit on both sides of each limit, so a shifted tolerance or a
 * changed comparison fails a named case.
 */
#include "Tavrin/Verification/Actions/ActionCheckJudgement.h"

#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <gtest/gtest.h>

namespace {

using SystemValues::BottomLeftRect;
using Tavrin::ActionCheckJudgement;
namespace MediaKey = SystemValues::MediaKey;

const BottomLeftRect start{100, 200, 640, 420};

TEST(ActionCheckJudgement, ARestoredFrameMayDifferByLessThanThreePointsInEachValue) {
    // The limit is strict and holds for each value in both directions: 102.9 is 2.9 from 100 and
    // passes, 103 is 3 away and fails. Two values may be off at once, as in the row with 642.9 and
    // 417.1.
    const struct {
        BottomLeftRect actual;
        bool restored;
    } cases[] = {
        {start, true},
        {{102.9, 200, 640, 420}, true},
        {{100, 197.1, 640, 420}, true},
        {{100, 200, 642.9, 417.1}, true},
        {{103, 200, 640, 420}, false},
        {{100, 203, 640, 420}, false},
        {{100, 200, 637, 420}, false},
        {{100, 200, 640, 423}, false},
    };
    for (const auto &c : cases) {
        const std::string where = std::to_string(c.actual.x) + ", " + std::to_string(c.actual.y) + ", " +
                                  std::to_string(c.actual.width) + ", " + std::to_string(c.actual.height);
        if (c.restored) {
            EXPECT_NO_THROW(ActionCheckJudgement::requireRestored(c.actual, start)) << where;
            continue;
        }
        // Caught by hand, since the message is checked as well as the type of the failure.
        try {
            ActionCheckJudgement::requireRestored(c.actual, start);
            ADD_FAILURE() << "restored: " << where;
        } catch (const Tavrin::ActionFailure &failure) {
            EXPECT_EQ(failure.message(), "窗口未还原原布局") << where;
        }
    }
}

TEST(ActionCheckJudgement, OnlyAFrameAtTheFinalWidthMoreThanHalfAWidthLeftIsAnExcursion) {
    // The right half of a 1440-point screen.
    const BottomLeftRect right{720, 0, 720, 875};
    // Entries are x, y, width and height. Half of 720 is 360, so x 360 is still allowed and 359 is
    // not. The width may differ by 3 points, which rules out the maximised frame at x 0, and an
    // entry without exactly four numbers is ignored.
    const struct {
        const char *name;
        std::vector<std::vector<double>> history;
        bool excursion;
    } cases[] = {
        {"nothing recorded", {}, false},
        {"maximised, then the right half", {{0, 25, 1440, 875}, {720, 25, 720, 875}}, false},
        {"exactly half a width to the left", {{360, 25, 720, 875}}, false},
        {"one point further left", {{359, 25, 720, 875}}, true},
        {"the left half", {{0, 25, 720, 875}}, true},
        {"the left half 3 points narrower", {{0, 25, 717, 875}}, true},
        {"the left half 4 points narrower", {{0, 25, 716, 875}}, false},
        {"the left half 3 points wider", {{0, 25, 723, 875}}, true},
        {"five numbers", {{0, 25, 720, 875, 1}}, false},
        {"three numbers", {{0, 25, 720}}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionCheckJudgement::passedThroughLeftHalf(c.history, right), c.excursion) << c.name;
}

std::int64_t down(std::int32_t type) {
    return MediaKey::data1(type, true);
}
std::int64_t up(std::int32_t type) {
    return MediaKey::data1(type, false);
}

TEST(ActionCheckJudgement, AHeldMediaKeyGivesPairsOfItsKeyOnceOrMoreAsTheActionRepeats) {
    const auto volume = MediaKey::SoundUp;
    const auto mute = MediaKey::Mute;
    // An action that repeats needs at least two pairs, one that does not exactly one. A pair is
    // down, then up, of the expected key.
    const struct {
        const char *name;
        std::vector<std::int64_t> words;
        std::int32_t type;
        bool repeats;
        bool fits;
    } cases[] = {
        {"volume: two pairs", {down(volume), up(volume), down(volume), up(volume)}, volume, true, true},
        {"volume: one pair", {down(volume), up(volume)}, volume, true, false},
        {"volume: three words", {down(volume), up(volume), down(volume)}, volume, true, false},
        {"mute: one pair", {down(mute), up(mute)}, mute, false, true},
        {"mute: two pairs", {down(mute), up(mute), down(mute), up(mute)}, mute, false, false},
        {"mute: up before down", {up(mute), down(mute)}, mute, false, false},
        {"mute: another key", {down(volume), up(volume)}, mute, false, false},
        {"mute: nothing", {}, mute, false, false},
        {"volume: a foreign pair after",
         {down(volume), up(volume), down(mute), up(mute)},
         volume,
         true,
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionCheckJudgement::isHeldPressOf(c.words, c.type, c.repeats), c.fits) << c.name;
}

} // namespace
