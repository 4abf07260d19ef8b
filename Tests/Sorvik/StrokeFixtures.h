#pragma once

#include "Sorvik/MousePoint.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace SorvikTests {

using Sorvik::MousePoint;

// The corners joined by points at most `spacing` apart, as a mouse reports a drawn path.
inline std::vector<MousePoint> polyline(const std::vector<MousePoint> &corners, double spacing = 2) {
    std::vector<MousePoint> points{corners.front()};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const MousePoint a = corners[i - 1], b = corners[i];
        const int steps = std::max(1, static_cast<int>(std::ceil(a.distanceTo(b) / spacing)));
        for (int k = 1; k <= steps; ++k)
            points.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
    }
    return points;
}

// A closed circle drawn clockwise on screen from its rightmost point.
inline std::vector<MousePoint> circle(MousePoint centre, double radius, int count = 120) {
    std::vector<MousePoint> points;
    for (int i = 0; i <= count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return points;
}

} // namespace SorvikTests
