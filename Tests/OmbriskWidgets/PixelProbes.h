#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace OmbriskTests {

// `color` at `opacity` over an opaque `background`, as the window composes it.
inline QColor over(const QColor &background, const QColor &color, double opacity) {
    auto mix = [&](double b, double c) { return int(std::lround((b * (1 - opacity) + c * opacity) * 255)); };
    return QColor(mix(background.redF(), color.redF()), mix(background.greenF(), color.greenF()),
                  mix(background.blueF(), color.blueF()));
}

// The largest difference of one channel: how far a probed pixel is from the expected colour.
inline int distance(const QColor &a, const QColor &b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace OmbriskTests
