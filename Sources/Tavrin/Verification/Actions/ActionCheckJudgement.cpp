/*
 * Judges observed window frames and media key words from the arguments alone, with no state kept.
 * The frame comparison throws on a mismatch, while the others return their verdict, and the
 * held-press check builds on the pair check.
 */
#include "Tavrin/Verification/Actions/ActionCheckJudgement.h"

#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <algorithm>
#include <cmath>

namespace Tavrin {

void ActionCheckJudgement::requireRestored(const SystemValues::BottomLeftRect &actual,
                                           const SystemValues::BottomLeftRect &expected) {
    // A difference of 2.9 passes and 3 fails. A NaN compares false and so counts as not restored.
    const auto close = [](double a, double b) { return std::abs(a - b) < restoreTolerance; };
    if (!close(actual.minX(), expected.minX()) || !close(actual.minY(), expected.minY()) ||
        !close(actual.width, expected.width) || !close(actual.height, expected.height))
        throw ActionFailure("窗口未还原原布局");
}

bool ActionCheckJudgement::passedThroughLeftHalf(const std::vector<std::vector<double>> &history,
                                                 const SystemValues::BottomLeftRect &rightHalf) {
    // With a right half at x 500 and 500 wide, the limit is 500 - 250 = 250: a frame at x 0 and
    // 498 wide counts, one at x 250 does not. The size test comes first, as it guards the
    // indexing.
    return std::ranges::any_of(history, [&](const std::vector<double> &frame) {
        return frame.size() == 4 && std::abs(frame[2] - rightHalf.width) <= 3 &&
               frame[0] < rightHalf.minX() - rightHalf.width / 2;
    });
}

bool ActionCheckJudgement::isPairsOf(const std::vector<std::int64_t> &words, std::int32_t keyType) {
    // An odd count means a press without its release. An empty list passes, so callers that need a
    // press must check for one.
    if (words.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < words.size(); i += 2)
        if (words[i] != SystemValues::MediaKey::data1(keyType, true) ||
            words[i + 1] != SystemValues::MediaKey::data1(keyType, false))
            return false;
    return true;
}

bool ActionCheckJudgement::isHeldPressOf(const std::vector<std::int64_t> &words, std::int32_t keyType,
                                         bool repeatsWhileHeld) {
    if (words.size() < 2 || !isPairsOf(words, keyType))
        return false;
    // Two words are one pair, right for an action that runs once; a repeating action needs at
    // least four.
    return repeatsWhileHeld ? words.size() > 2 : words.size() == 2;
}

} // namespace Tavrin
