/*
 * A plain rectangle whose far edges are computed and lie outside it: x 10 with width 5 contains
 * 14.9 but not 15.
 */
#pragma once

#include "Platform/Point.h"

namespace Platform {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const Rect &) const = default;
};

} // namespace Platform
