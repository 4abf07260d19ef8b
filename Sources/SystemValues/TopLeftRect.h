#pragma once

#include "SystemValues/Point.h"

namespace SystemValues {

// A rectangle in global coordinates with the origin at the top-left of the primary display, y down
// (the CG form, that of `Point`): how the window list gives window bounds and the menu bar its
// items. `maxY` is the bottom edge. `BottomLeftRect` is the other form.
struct TopLeftRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }

    friend bool operator==(const TopLeftRect &, const TopLeftRect &) = default;
};

} // namespace SystemValues
