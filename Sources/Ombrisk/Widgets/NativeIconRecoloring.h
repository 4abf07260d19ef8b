#pragma once

#include <QColor>
#include <QImage>

namespace Ombrisk {

// Repaints the dominant hue of a bitmap icon in another colour, so one artwork serves every accent
// palette.
class NativeIconRecoloring {
public:
    // The largest working bitmap: its pixel buffer stays well inside what one image can address.
    static constexpr int maximumSize = 16384;

    // `image` drawn into a `size` × `size` bitmap, with the pixels near `baseHue` (a fraction of
    // the colour circle, within 0.24 of it either way round) moved onto the hue of `color`:
    // they keep 0.18 of their spread around the base hue, their brightness and most of their
    // saturation. Nearly transparent pixels (alpha up to 0.01) and greyish ones (saturation up to
    // 0.18) keep their colour. A null image, a size outside 1…maximumSize or a colour with no
    // RGB components gives `image` itself.
    static QImage replacingDominantHue(const QImage &image, double baseHue, const QColor &color, int size);
};

} // namespace Ombrisk
