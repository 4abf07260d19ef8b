#pragma once

#include <cmath>

namespace Sorvik {

// A point of a mouse stroke in global screen points, y growing downwards, so "up" on the screen is
// negative y.
struct MousePoint {
    double x = 0;
    double y = 0;

    // The one Euclidean distance of the stroke code, so that path lengths, resampling and stroke
    // distances agree to the last bit.
    double distanceTo(MousePoint other) const { return std::hypot(other.x - x, other.y - y); }

    friend bool operator==(const MousePoint &, const MousePoint &) = default;
};

} // namespace Sorvik
