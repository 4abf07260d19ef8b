#pragma once

namespace Ombrisk {

// A colour as fractions 0…1 of red, green, blue and opacity; the drawing layer converts it at its
// edge (`QColor::fromRgbF`).
struct RgbaColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const RgbaColor &, const RgbaColor &) = default;
};

} // namespace Ombrisk
