#pragma once

#include "Ombrisk/RgbaColor.h"

#include <QColor>

namespace Ombrisk {

// The kit's colours at the Qt edge; the table values are drawn as sRGB.
inline QColor toQColor(const RgbaColor &color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace Ombrisk
