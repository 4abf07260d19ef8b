#pragma once

#include <cmath>

namespace Sorvik {

// A point of a mouse stroke in global screen points, y growing downwards, so "up" on the screen is
// negative y.
struct MousePoint {
    double x = 0;
    double y = 0;

    // The one Euclidean distance of the stroke code, so that path lengths, resampling and stroke
    // distances agree to the last bit. Not std::hypot: that is twice as slow and guards against
    // overflow beyond 1e154, far outside any screen, where a stroke simply becomes unusable.
    double distanceTo(MousePoint other) const {
        const double dx = other.x - x;
        const double dy = other.y - y;
        return std::sqrt(dx * dx + dy * dy);
    }

    friend bool operator==(const MousePoint &, const MousePoint &) = default;
};

} // namespace Sorvik
