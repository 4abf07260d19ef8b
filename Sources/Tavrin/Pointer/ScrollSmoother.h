#pragma once

#include <cstdint>

namespace Tavrin {

// The distance a smoothed wheel still has to scroll, per axis, in pixels. Each notch adds to it and
// each timer tick takes a step off it, so a notch becomes a short decelerating train of pixel events.
//
// Each axis stays within ±`bound`, so a step always fits a 32-bit integer.
struct ScrollSmoother {
    static constexpr double bound = 2000.0;
    // Below this magnitude a remainder is at rest (exactly zero).
    static constexpr double rest = 0.5;

    double x = 0;
    double y = 0;

    void reset() { x = y = 0; }
    // A reversed direction drops the old remainder of that axis instead of cancelling against it.
    void add(double dx, double dy);

    struct Step {
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool operator==(const Step &) const = default;
    };
    // Takes the next step: a share of the remainder that shrinks as `smoothing` (clamped to 0 ... 1)
    // grows, rounded away from zero so every step moves at least one pixel.
    Step next(double smoothing);
    static double stepFactor(double smoothing);

    bool atRest() const { return x == 0 && y == 0; }
    bool operator==(const ScrollSmoother &) const = default;
};

} // namespace Tavrin
