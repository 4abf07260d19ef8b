#include "Ombrisk/Widgets/MenuScrollEdges.h"

#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/AccessibilityProperties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Ombrisk {

namespace {

constexpr double chevronOpacity = 0.5;

void drawChevron(QPainter &painter, QPointF centre, bool up, const QColor &color) {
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

MenuScrollEdges::MenuScrollEdges(MenuContentView &view) : QWidget(&view), view_(view) {
    setProperty(Platform::AccessibilityProperties::ignored, true);
    follow();
    show();
}

int MenuScrollEdges::topBand() const {
    return view_.scrollOffset() > 0 ? bandHeight : MenuContentView::inset;
}

int MenuScrollEdges::bottomBand() const {
    return view_.scrollOffset() < view_.maximumScroll() ? bandHeight : MenuContentView::inset;
}

void MenuScrollEdges::follow() {
    setGeometry(view_.rect());
    raise();
    // The rows between the bands keep the pointer.
    setMask(QRegion(0, 0, width(), topBand()) + QRegion(0, height() - bottomBand(), width(), bottomBand()));
    update();
}

void MenuScrollEdges::mousePressEvent(QMouseEvent *event) {
    const int step =
        event->position().y() < height() / 2 ? -NativeMenuRow::rowHeight : NativeMenuRow::rowHeight;
    view_.scrollTo(view_.scrollOffset() + step);
}

void MenuScrollEdges::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setClipRegion(mask());
    QPainterPath shape;
    shape.addRoundedRect(bounds, MenuContentView::cornerRadius, MenuContentView::cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    MenuContentView::paintEdge(painter, bounds, palette(), MenuContentView::cornerRadius);
    const QColor ink = withOpacity(palette().color(QPalette::WindowText), chevronOpacity);
    if (view_.scrollOffset() > 0)
        drawChevron(painter, QPointF(bounds.center().x(), bandHeight / 2.0), true, ink);
    if (view_.scrollOffset() < view_.maximumScroll())
        drawChevron(painter, QPointF(bounds.center().x(), bounds.height() - bandHeight / 2.0), false, ink);
}

} // namespace Ombrisk
