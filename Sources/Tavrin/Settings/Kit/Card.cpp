/*
 * Wraps one widget in a rounded panel whose look is worked out from the palette at each paint. The
 * drawing is a free function, so a widget that is no `Card` can call it from its own paint event.
 */
#include "Tavrin/Settings/Kit/Card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Tavrin {

Card::Card(QWidget *content, QWidget *parent) : QWidget(parent), content_(content) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the content a child of the card, which then deletes it.
    layout->addWidget(content_);
}

void Card::paintEvent(QPaintEvent *) {
    paintCard(*this);
}

void paintCard(QWidget &widget) {
    if (widget.width() <= 0 || widget.height() <= 0)
        return;
    const QPalette &palette = widget.palette();
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget.rect()), Card::radius, Card::radius);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, dark ? Card::darkFill : Card::lightFill));
    // Inset by half the line so the whole stroke lies inside the card: cards edge to edge never overlap.
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(Card::borderOpacity);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset, 16 to 15.5, so the line's corners stay concentric with
    // the fill's.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), Card::radius - 0.5,
                            Card::radius - 0.5);
}

Card *card(QWidget *content) {
    // Made without a parent: the caller owns it until it is put in a layout or given one.
    return new Card(content);
}

} // namespace Tavrin
