/*
 * Wraps one content widget in a rounded, translucent white panel with a thin border. The layout
 * adds no margins, so any padding is the content's own. Fill and border colours are taken from the
 * palette at each paint, so nothing has to be cached or refreshed.
 */
#include "Tavrin/Settings/Card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Tavrin {

Card::Card(QWidget *content, QWidget *parent) : QWidget(parent), content_(content) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
}

bool Card::isDark() const {
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

void Card::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, isDark() ? darkFill : lightFill));
    // Inset by half the line so the whole stroke lies inside the card: cards edge to edge never overlap.
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(borderOpacity);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by the same half pixel as the rectangle, which keeps the stroke's corners
    // concentric with the fill's.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

Card *card(QWidget *content) {
    return new Card(content);
}

} // namespace Tavrin
