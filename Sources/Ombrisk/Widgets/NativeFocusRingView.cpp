#include "Ombrisk/Widgets/NativeFocusRingView.h"

#include "Platform/AccessibilityProperties.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Ombrisk {

NativeFocusRingView::NativeFocusRingView(std::function<QColor()> accent, QWidget *parent)
    : QWidget(parent), accent_(std::move(accent)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Only a drawing around the focused control, which Accessibility reports itself.
    setProperty(Platform::AccessibilityProperties::ignored, true);
}

void NativeFocusRingView::surround(const QRect &control, double radius) {
    radius_ = radius;
    setGeometry(control.adjusted(-reach, -reach, reach, reach));
    update();
}

void NativeFocusRingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = accent_ ? accent_() : palette().color(QPalette::Highlight);
    ring.setAlphaF(float(opacity));
    // The stroke runs along the outline pushed out by half its width, so it starts at the control's
    // edge and reaches `width` beyond it, rounded as the control is plus that distance.
    const double half = width / 2;
    const QRectF control = QRectF(rect()).adjusted(reach, reach, -reach, -reach);
    const double corner = std::clamp(radius_, 0.0, std::min(control.width(), control.height()) / 2);
    QPainterPath outline;
    outline.addRoundedRect(control.adjusted(-half, -half, half, half), corner + half, corner + half);
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace Ombrisk
