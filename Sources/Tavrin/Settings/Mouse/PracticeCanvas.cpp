/*
 * Records one stroke at a time. A press of the right or middle button starts it, moves pass
 * through follow, and the release adds the last location and calls finish, which tries to make a
 * MouseStroke. button_ is set only while a stroke is in progress, and clearing it makes later
 * moves and releases do nothing. Each outcome goes out through report, together with recorded_ as
 * it then stands.
 */
#include "Tavrin/Settings/Mouse/PracticeCanvas.h"

#include "Sorvik/ModifierLabel.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Tavrin {

namespace {

// An empty result, as for the left button, makes the press handler ignore the event.
std::optional<Sorvik::MouseGestureButton> gestureButton(Qt::MouseButton button) {
    if (button == Qt::RightButton)
        return Sorvik::MouseGestureButton::right;
    if (button == Qt::MiddleButton)
        return Sorvik::MouseGestureButton::middle;
    return std::nullopt;
}

Qt::MouseButton qtButton(Sorvik::MouseGestureButton button) {
    return button == Sorvik::MouseGestureButton::right ? Qt::RightButton : Qt::MiddleButton;
}

double distance(QPointF a, QPointF b) {
    const QPointF d = b - a;
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

} // namespace

PracticeCanvas::PracticeCanvas(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(SettingsStyle::text("轨迹练习区"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// A press during a stroke starts over: button, modifiers and points are replaced and the earlier
// recording is dropped.
void PracticeCanvas::mousePressEvent(QMouseEvent *event) {
    const auto button = gestureButton(event->button());
    if (!button)
        return;
    // Escape reaches keyPressEvent only while the canvas has focus.
    setFocus(Qt::MouseFocusReason);
    button_ = button;
    // Modifiers are read once, at the press; keys pressed or let go later do not alter the
    // recording.
    modifiers_ = GesturePageKit::eventFlags(event->modifiers()) & SystemValues::EventFlag::ModifierMask;
    points_ = {event->position()};
    update();
    recorded_.reset();
    report(SettingsStyle::text(drawingText));
}

void PracticeCanvas::mouseMoveEvent(QMouseEvent *event) {
    if (button_ && (event->buttons() & qtButton(*button_)))
        follow(event->position());
}

void PracticeCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (!button_ || event->button() != qtButton(*button_))
        return;
    // The release location is checked like a move, so letting go outside the canvas cancels
    // instead of recording.
    if (follow(event->position()))
        finish();
}

bool PracticeCanvas::follow(QPointF location) {
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    // Leaving the canvas cancels, and so does any further location once 1024 points are stored.
    if (bounds.contains(location) && points_.size() < pointLimit) {
        // Distance is taken from the last kept point, so slow movement still adds up. After
        // (10,10), (11,11) is 1.4 away and skipped, while (12,11) is 2.2 away and kept.
        if (!points_.empty() && distance(points_.back(), location) >= pointSpacing)
            points_.push_back(location);
        update();
        return true;
    }
    // The points stay, so the cancelled trail can still be seen until the next press or Escape.
    button_.reset();
    recorded_.reset();
    report(SettingsStyle::text(cancelledText));
    return false;
}

// Needs button_ to be set; it is copied before the reset because the recording stores it.
void PracticeCanvas::finish() {
    const Sorvik::MouseGestureButton button = *button_;
    button_.reset();
    std::vector<Sorvik::MousePoint> drawn;
    drawn.reserve(points_.size());
    for (const auto &p : points_)
        drawn.push_back({p.x(), p.y()});
    auto stroke = Sorvik::MouseStroke::make(drawn, minimumDistance);
    if (!stroke) {
        recorded_.reset();
        report(SettingsStyle::text(tooShortText));
        return;
    }
    recorded_ = RecordedMouseGesture{std::move(*stroke), button, modifiers_};
    report(SettingsStyle::text(recordedPrefix) + QString::fromStdString(Sorvik::modifierLabel(modifiers_)) +
           SettingsStyle::text(std::string(button.title())) + SettingsStyle::text(recordedSuffix));
}

void PracticeCanvas::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    button_.reset();
    points_.clear();
    update();
    recorded_.reset();
    report(SettingsStyle::text(clearedText));
}

// Sends recorded_ as it is now, so callers must set or clear it first.
void PracticeCanvas::report(const QString &status) {
    if (onResult)
        onResult(status, recorded_);
}

void PracticeCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GesturePageKit::controlBackground());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (points_.empty())
        return;
    QPainterPath path(points_.front());
    for (std::size_t i = 1; i < points_.size(); ++i)
        path.lineTo(points_[i]);
    painter.strokePath(
        path, QPen(GesturePageKit::systemIndigo(), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(GesturePageKit::systemPink());
    painter.drawEllipse(
        QRectF(points_.front() - QPointF(startDot / 2, startDot / 2), QSizeF(startDot, startDot)));
}

} // namespace Tavrin
