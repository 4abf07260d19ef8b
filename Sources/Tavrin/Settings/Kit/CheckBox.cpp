/*
 * Draws a fixed-size check box in place of the style's own painting, while QCheckBox keeps the
 * state, keys and signals. Each paint takes one of two branches: checked fills with the accent and
 * returns after the tick, unchecked outlines in the palette's ink. Nothing is cached, so every
 * paint follows the current state and palette.
 */
#include "Tavrin/Settings/Kit/CheckBox.h"

#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

namespace {
constexpr double radius = 4;
constexpr double borderOpacity = 0.45;
constexpr double checkDisabledStrength = 0.4;
} // namespace

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Ombrisk::NativeFocusRing::setRadius(*this, radius);
}

QSize CheckBox::sizeHint() const {
    return {side, side};
}

// Accepts a press anywhere in the widget, since the base class would test against the style's own
// indicator and label areas.
bool CheckBox::hitButton(const QPoint &point) const {
    return rect().contains(point);
}

void CheckBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(checkDisabledStrength);
    // The half-unit inset puts the one-unit border on whole pixels: at 14 by 14 the edges run from
    // 0.5 to 13.5, so the stroke covers 0 to 1 and 13 to 14.
    const QRectF box =
        QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        const QColor accent = SettingsStyle::accent(*this);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(accent);
        painter.drawRoundedRect(box, radius, radius);
        QPainterPath tick;
        tick.moveTo(box.left() + 3, box.center().y());
        tick.lineTo(box.left() + 5.8, box.bottom() - 3.5);
        tick.lineTo(box.right() - 3, box.top() + 3.5);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        return;
    }
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(float(border.alphaF() * borderOpacity));
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace Tavrin
