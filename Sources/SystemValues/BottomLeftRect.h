#pragma once

namespace SystemValues {

// A rectangle in global coordinates with the origin at the bottom-left of the primary display, y up
// (the Cocoa form): how displays give their frames and where window layout is computed. `maxY` is
// the top edge. `TopLeftRect` is the other form; `Platform::Display` converts between the two.
struct BottomLeftRect {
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

    friend bool operator==(const BottomLeftRect &, const BottomLeftRect &) = default;
};

} // namespace SystemValues
