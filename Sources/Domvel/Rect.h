#pragma once

namespace Domvel {

// A rectangle in global coordinates with the origin at the bottom-left of the primary display, y up.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    friend bool operator==(const Rect &, const Rect &) = default;
};

} // namespace Domvel
