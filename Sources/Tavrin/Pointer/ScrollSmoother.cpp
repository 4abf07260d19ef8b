/*
 * Keeps a signed remainder per axis, which `add` fills and `next` drains by a fraction at a time.
 */
#include "Tavrin/Pointer/ScrollSmoother.h"

#include <algorithm>
#include <cmath>

namespace Tavrin {

namespace {

double added(double remainder, double amount) {
    // A negative product means opposite signs: with 100 left, adding -36 gives -36, not 64.
    const double sum = amount * remainder < 0 ? amount : remainder + amount;
    return std::clamp(sum, -ScrollSmoother::bound, ScrollSmoother::bound);
}

std::int32_t takeStep(double &remainder, double factor) {
    std::int32_t step = 0;
    if (std::abs(remainder) >= ScrollSmoother::rest) {
        // With 36 left and smoothing 0.5 the factor is 0.275, so the share of 9.9 becomes a step
        // of 10 and 26 remain.
        const double share = remainder * factor;
        step = static_cast<std::int32_t>(share > 0 ? std::ceil(share) : std::floor(share));
    }
    remainder -= step;
    // Snapped to exactly zero because `atRest` compares with zero.
    if (std::abs(remainder) < ScrollSmoother::rest)
        remainder = 0;
    return step;
}

} // namespace

void ScrollSmoother::add(double dx, double dy) {
    x = added(x, dx);
    y = added(y, dy);
}

double ScrollSmoother::stepFactor(double smoothing) {
    return 0.45 - 0.35 * std::clamp(smoothing, 0.0, 1.0);
}

ScrollSmoother::Step ScrollSmoother::next(double smoothing) {
    const double factor = stepFactor(smoothing);
    Step step;
    step.x = takeStep(x, factor);
    step.y = takeStep(y, factor);
    return step;
}

} // namespace Tavrin
