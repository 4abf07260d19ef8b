/*
 * Paints a fixed-size rounded square with a diagonal gradient and a centred symbol, calling the
 * stored callback for the colour, which therefore must not be empty. A new accent shows at the
 * next repaint, which nothing here requests.
 */
#include "Tavrin/Settings/Trackpad/TrackpadBrandMark.h"

#include "Tavrin/Settings/Kit/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

TrackpadBrandMark::TrackpadBrandMark(std::function<QColor()> accent, QWidget *parent)
    : QWidget(parent), accent_(std::move(accent)) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Tavrin"));
}

void TrackpadBrandMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accent_();
    QLinearGradient gradient(QPointF(0, 0), QPointF(side, side));
    // An accent with an HSV value of 120 runs from 138 at the top left to 100 at the bottom right.
    gradient.setColorAt(0, accent.lighter(115));
    gradient.setColorAt(1, accent.darker(120));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, gradient);
    QFont glyph = font();
    glyph.setPixelSize(glyphPoints);
    painter.setFont(glyph);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, symbol("hand.draw.fill"));
}

} // namespace Tavrin
