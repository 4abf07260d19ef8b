#pragma once

#include "Trelkit/Gesture.h"
#include "Trelkit/Touch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Trelkit {

// Turns the contact frames of one trackpad into at most one gesture per touch sequence (first
// frame with contacts to the frame in which every finger has lifted): a tap, a swipe in one of
// four directions, a pinch or a spread, with three to five fingers. Time is the caller's clock in
// seconds; distances are in the normalised units of `Touch`.
//
// A plain value: the working lists keep their capacity across sequences, so once warmed up a
// frame costs arithmetic only and never allocates.
class Recognizer {
public:
    static constexpr double defaultThreshold = 0.13;
    static constexpr double staleGap = 0.6;
    static constexpr double stillnessRadius = 0.035;
    static constexpr double tapDuration = 0.3;

    Recognizer() = default;

    // Back to rest; the threshold stays.
    void reset();

    // Consumes one frame (the contacts touching now, possibly none) and returns the gesture this
    // frame completes. Invalid input (a non-finite time, a coordinate that is not finite or lies
    // outside 0…1) resets and yields nothing; it never throws.
    std::optional<Gesture> feed(std::span<const Touch> touches, double time);

    // Exactly two fingers moved together: system scrolling, which silences the whole sequence.
    bool isScrolling() const { return isScrolling_; }

    // Smaller values make swipes, pinches and spreads easier to trigger.
    double threshold() const { return threshold_; }
    void setThreshold(double threshold) { threshold_ = threshold; }

private:
    void updateOrigins(std::span<const Touch> touches);
    const Touch *origin(Touch::Id id) const;
    std::optional<Motion> decide(std::span<const Touch> touches);

    std::vector<Touch> baseline_; // the frame in which the largest finger count was first reached
    double began_ = 0;
    double lastTime_ = 0;
    std::int64_t peak_ = 0;
    bool fired_ = false;
    bool moved_ = false;
    std::vector<Touch> contactOrigins_; // first position of each contact still down, one per id
    bool isScrolling_ = false;
    double threshold_ = defaultThreshold;
};

} // namespace Trelkit
