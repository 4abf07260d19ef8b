/*
 * Computes the opacities and offset for a given press depth, then paints the layers from them. The
 * two steps are separate: look depends only on its arguments, while paint takes a finished look
 * and draws shadow, fill, border and highlight in that order. The offset and the overall opacity
 * are not applied by paint and are left to its caller.
 */
#include "Ombrisk/Widgets/NativeSoftButtonStyle.h"

#include "Ombrisk/Widgets/QtColor.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Ombrisk {

namespace {

double between(double resting, double pressed, double progress) {
    return resting + (pressed - resting) * progress;
}

// A 1-point line inside the shape's edge.
QPainterPath innerEdge(const QRectF &shape) {
    // A 1-point pen is centred on its path, so the half-point inset keeps the whole stroke inside
    // the shape, and the radius shrinks from 8 to 7.5 to stay parallel to the outer corner.
    QPainterPath path;
    path.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), NativeSoftButtonStyle::cornerRadius - 0.5,
                        NativeSoftButtonStyle::cornerRadius - 0.5);
    return path;
}

} // namespace

NativeSoftButtonStyle::Look NativeSoftButtonStyle::look(double pressed,
                                                        const Environment &environment) const {
    // Half pressed, enabled and light, this gives fill 0.13, border 0.26, highlight 0.12, shadow
    // 0.04 and, unless motion is reduced, offset 0.5.
    const double p = environment.enabled ? pressed : 0;
    return {
        .fill = between(0.1, 0.16, p),
        .border = between(0.22, 0.3, p),
        .highlight = between(environment.dark ? 0.08 : 0.24, 0, p),
        .shadow = environment.enabled ? between(0.08, 0, p) : 0,
        .offset = environment.reduceMotion ? 0 : p,
        .opacity = environment.enabled ? 1 : 0.5,
    };
}

void NativeSoftButtonStyle::paint(QPainter &painter, const QRectF &shape, const Look &look) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (look.shadow > 0) {
        // Only what shows below the shape: the translucent fill must not darken over it.
        QPainterPath body, dropped;
        body.addRoundedRect(shape, cornerRadius, cornerRadius);
        dropped.addRoundedRect(shape.translated(0, 1), cornerRadius, cornerRadius);
        painter.fillPath(dropped.subtracted(body), QColor(0, 0, 0, int(look.shadow * 255 + 0.5)));
    }
    painter.setBrush(withOpacity(accent_, look.fill));
    painter.drawRoundedRect(shape, cornerRadius, cornerRadius);
    const QPainterPath edge = innerEdge(shape);
    painter.strokePath(edge, QPen(withOpacity(accent_, look.border), 1));
    QLinearGradient highlight(shape.topLeft(), shape.bottomLeft());
    highlight.setColorAt(0, withOpacity(Qt::white, look.highlight));
    highlight.setColorAt(1, Qt::transparent);
    // Strokes the same edge as the border, so the white lies over the accent and fades out towards
    // the bottom.
    painter.strokePath(edge, QPen(QBrush(highlight), 1));
    painter.restore();
}

} // namespace Ombrisk
