/*
 * Draws the program's icon from shapes and derives the palette variants from it. `baseIcon` stays
 * a live drawing; `icon` rasterises it, passes the bitmap through the hue replacement and wraps
 * the result. The tile, the pointer's outline and the hue to be replaced all come from
 * `baseColor`, which keeps them in step.
 */
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"

#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeIconRecoloring.h"
#include "Ombrisk/Widgets/QtColor.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Ombrisk {

namespace {

constexpr QRectF artworkBounds(0, 0, 200, 200);
constexpr int bitmapSize = 1024;

QColor baseColor() {
    return toQColor(NativeAccentPalette::terracotta.color());
}

void drawTile(QPainter &painter) {
    QLinearGradient fill(artworkBounds.topLeft(), artworkBounds.bottomLeft());
    // Qt reads these as percentages: 118 multiplies the colour's brightness by 1.18, and
    // `darker(112)` divides it by 1.12.
    fill.setColorAt(0, baseColor().lighter(118));
    fill.setColorAt(1, baseColor().darker(112));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(artworkBounds, 45, 45);
}

void drawKeyAndPointer(QPainter &painter) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRoundedRect(QRectF(42, 52, 92, 80), 18, 18);
    painter.drawLine(QPointF(66, 108), QPointF(110, 108));
    QPainterPath pointer;
    pointer.moveTo(118, 100);
    pointer.lineTo(118, 168);
    pointer.lineTo(134, 152);
    pointer.lineTo(146, 176);
    pointer.lineTo(158, 170);
    pointer.lineTo(146, 146);
    pointer.lineTo(168, 146);
    pointer.closeSubpath();
    painter.setPen(QPen(baseColor().darker(140), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(pointer);
}

} // namespace

QIcon NativeAppIconArtwork::baseIcon() {
    return NativeAppIcon::image(artworkBounds, [](QPainter &painter) {
        drawTile(painter);
        drawKeyAndPointer(painter);
    });
}

QIcon NativeAppIconArtwork::icon(NativeAccentPalette palette) {
    // A device pixel ratio of 1 makes the bitmap exactly 1024 pixels wide, the size passed on
    // below.
    const QImage base = baseIcon().pixmap(QSize(bitmapSize, bitmapSize), 1.0).toImage();
    return QIcon(QPixmap::fromImage(NativeIconRecoloring::replacingDominantHue(
        base, baseColor().hsvHueF(), toQColor(palette.color()), bitmapSize)));
}

} // namespace Ombrisk
