/*
 * Draws trackpad contacts as markers on a rounded panel. Contacts enter through setTouches alone,
 * which stores them, shows or hides the placeholder, updates the accessibility value and asks for
 * a repaint. paintEvent later reads the stored contacts and places each one through markerCentre,
 * so drawing keeps no state of its own.
 */
#include "Tavrin/Settings/Trackpad/TouchCanvas.h"

#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Tavrin {

TouchCanvas::TouchCanvas(QWidget *parent) : QWidget(parent) {
    setFixedHeight(height);
    setAccessibleName(SettingsStyle::text("触控点预览"));
    // At this width, 44, the span that markerCentre has left is exactly 0. Any narrower and it
    // would turn negative, mirroring the markers left to right.
    setMinimumWidth(int(2 * inset));
    QBoxLayout *layout = nullptr;
    placeholder_ = SettingsStyle::stack(Qt::Vertical, 0, 12, &layout);
    auto *hand = SettingsStyle::label(symbol("hand.draw"), 42, SettingsStyle::Tone::tertiary, 200);
    decorative(*hand);
    layout->addWidget(hand, 0, Qt::AlignHCenter);
    layout->addWidget(
        SettingsStyle::label(SettingsStyle::text(placeholderText), 12, SettingsStyle::Tone::tertiary), 0,
        Qt::AlignHCenter);
    auto *centre = new QVBoxLayout(this);
    centre->addWidget(placeholder_, 0, Qt::AlignCenter);
    GesturePageKit::setValue(this, 0);
}

void TouchCanvas::setTouches(std::vector<Trelkit::Touch> touches) {
    // An unchanged set of contacts costs no repaint and no new accessibility value.
    if (touches == touches_)
        return;
    touches_ = std::move(touches);
    placeholder_->setVisible(touches_.empty());
    GesturePageKit::setValue(this, int(touches_.size()));
    update();
}

QPointF TouchCanvas::markerCentre(const Trelkit::Touch &touch, QSizeF size) {
    const double width = size.width() - 2 * inset;
    const double height = size.height() - 2 * inset;
    // In a 444 by 300 canvas the spans are 400 and 256, so a touch at (0.5, 0.25) lands at (222,
    // 214).
    return {inset + touch.x * width, inset + (1 - touch.y) * height};
}

void TouchCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    QColor fill = Theme::ink();
    fill.setAlphaF(0.025);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    QColor edge = Theme::ink();
    edge.setAlphaF(0.12);
    painter.setPen(QPen(edge, 1.5));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half of the 1.5 stroke keeps the
    // whole edge inside the widget.
    painter.drawRoundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    const QColor accent = SettingsStyle::accent(*this);
    QColor soft = accent;
    soft.setAlphaF(0.2);
    painter.setPen(Qt::NoPen);
    for (const auto &touch : touches_) {
        const QPointF centre = markerCentre(touch, bounds.size());
        painter.setBrush(soft);
        painter.drawEllipse(centre, halo / 2, halo / 2);
        painter.setBrush(accent);
        painter.drawEllipse(centre, dot / 2, dot / 2);
    }
}

} // namespace Tavrin
