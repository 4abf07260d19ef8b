/*
 * Covers the ends of a scrolled menu with bands that repaint the menu's frame over the rows and
 * turn presses into scroll requests. The widget spans the whole menu, but `follow` masks it down
 * to the two bands, and that mask limits both the pointer and the painting. The menu has to call
 * `follow` after a change of size or offset, since nothing here watches for one.
 */
#include "Ombrisk/Widgets/MenuScrollEdges.h"

#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Ombrisk {

namespace {

constexpr double chevronOpacity = 0.5;

void drawChevron(QPainter &painter, QPointF centre, bool up, const QColor &color) {
    // y grows downward, so a negative rise puts the tip above the two ends.
    const double half = 5, rise = up ? -2.5 : 2.5;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y() - rise);
    path.lineTo(centre.x(), centre.y() + rise);
    path.lineTo(centre.x() + half, centre.y() - rise);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

MenuScrollEdges::MenuScrollEdges(QWidget &menu, int inset, PaintFrame paintFrame, Scroll scroll)
    : QWidget(&menu), inset_(inset), paintFrame_(std::move(paintFrame)), scroll_(std::move(scroll)) {
    setProperty(Platform::AccessibilityProperties::ignored, true);
    show();
}

void MenuScrollEdges::follow(bool moreAbove, bool moreBelow) {
    // Set first, as the band heights used for the mask depend on them.
    above_ = moreAbove;
    below_ = moreBelow;
    setGeometry(parentWidget()->rect());
    raise();
    // The rows between the bands keep the pointer.
    setMask(QRegion(0, 0, width(), topBand()) + QRegion(0, height() - bottomBand(), width(), bottomBand()));
    update();
}

void MenuScrollEdges::mousePressEvent(QMouseEvent *event) {
    // The mask leaves only the bands, so comparing with the middle is enough to tell them apart.
    if (scroll_)
        scroll_(event->position().y() < height() / 2 ? -1 : 1);
}

void MenuScrollEdges::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(mask());
    if (paintFrame_)
        paintFrame_(painter);
    const QColor ink = withOpacity(palette().color(QPalette::WindowText), chevronOpacity);
    const double middle = width() / 2.0;
    if (above_)
        drawChevron(painter, QPointF(middle, bandHeight / 2.0), true, ink);
    if (below_)
        drawChevron(painter, QPointF(middle, height() - bandHeight / 2.0), false, ink);
}

} // namespace Ombrisk
