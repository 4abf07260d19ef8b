#pragma once

#include "Sorvik/MouseDirection.h"
#include "Sorvik/MousePattern.h"
#include "Sorvik/MousePoint.h"

#include <optional>
#include <span>
#include <vector>

namespace Sorvik {

// Names the built-in pattern of a drawn stroke: the path is simplified, and the directions of its
// long segments, merged where they repeat, must spell one of the sixteen patterns.
class MousePathRecognizer {
public:
    // Wobble of a hand-drawn line that still counts as straight, in screen points.
    static constexpr double tolerance = 8;
    // Segments shorter than this are hooks and jitter, not strokes; a segment of exactly this counts.
    static constexpr double minimumSegmentLength = 12;

    // Nothing when the points are no drawn stroke (see `MouseStroke::isDrawn`) or spell no pattern.
    static std::optional<MousePattern> recognize(std::span<const MousePoint> points, double minimumDistance);

    // The direction of an angle of atan2(dy, dx) in screen coordinates: the nearest multiple of 45°,
    // halves rounded away from zero, so exactly 22.5° below the horizontal is down-right.
    static MouseDirection direction(double angle);

private:
    static std::vector<MousePoint> simplify(std::span<const MousePoint> points, double tolerance);
};

} // namespace Sorvik
