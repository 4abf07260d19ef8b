#pragma once

#include "SystemValues/BottomLeftRect.h"

#include <cstdint>
#include <vector>

namespace Tavrin {

// How the action check judges what it observed: restored frames, the fixture's frame history and
// the captured media keys. Pure functions, so the edges are tested without a session.
class ActionCheckJudgement {
public:
    // A restored frame: each of minimum x, minimum y, width and height closer than this (strictly).
    static constexpr double restoreTolerance = 3;

    // Throws `ActionFailure` "窗口未还原原布局" unless `actual` is within the tolerance of `expected`.
    static void requireRestored(const SystemValues::BottomLeftRect &actual,
                                const SystemValues::BottomLeftRect &expected);

    // Whether the history holds an entry of four numbers at the width of `rightHalf` (within 3
    // points, inclusive) more than half a width left of it: the window showed on the left half on
    // its way to the right. Entries of another length are ignored.
    static bool passedThroughLeftHalf(const std::vector<std::vector<double>> &history,
                                      const SystemValues::BottomLeftRect &rightHalf);

    // Whether the captured words are, from the first, down/up pairs of `keyType` and nothing else.
    static bool isPairsOf(const std::vector<std::int64_t> &words, std::int32_t keyType);
    // Whether one held press of a media action produced the right words: at least one pair, only
    // pairs of its key, one pair for an action that runs once per press, more for one that
    // repeats while held.
    static bool isHeldPressOf(const std::vector<std::int64_t> &words, std::int32_t keyType,
                              bool repeatsWhileHeld);
};

} // namespace Tavrin
