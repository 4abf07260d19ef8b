#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

namespace Ombrisk {

// Application icons drawn in code on the 1024-point canvas of the system's icon grid.
class NativeAppIcon {
public:
    static constexpr double canvas = 1024;
    // The longer side of the artwork; the rest is the grid's transparent margin.
    static constexpr double artworkSpan = 824;

    // An icon drawn by `drawing` each time it is rendered, at whatever size, with the artwork that
    // `artworkBounds` encloses (in the drawing's own coordinates) centred and its longer side
    // spanning 824 of the 1024 points. `drawing` is kept with the icon. Bounds without a positive
    // width or height give an empty icon.
    static QIcon image(QRectF artworkBounds, std::function<void(QPainter &)> drawing);
    // Any icon drawn into a transparent bitmap of `side` pixels square, scaled to fill it.
    static QImage render(const QIcon &icon, int side = int(canvas));
};

} // namespace Ombrisk
