#include "Ombrisk/Widgets/NativeFocusRingView.h"

#include "Ombrisk/Widgets/ColorContrast.h"
#include "Platform/AccessibilityProperties.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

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

NativeFocusRingView::Colours NativeFocusRingView::colours(QColor accent, const QPalette &palette,
                                                          bool accentFace) {
    accent.setAlphaF(1);
    const QColor window = palette.color(QPalette::Window);
    const auto mixed = [&window](QColor with, double share) {
        return QColor::fromRgbF(float(window.redF() + (with.redF() - window.redF()) * share),
                                float(window.greenF() + (with.greenF() - window.greenF()) * share),
                                float(window.blueF() + (with.blueF() - window.blueF()) * share));
    };
    // Besides the palette's grounds, the faint fills a control stands beside: a chosen row's tint
    // of the accent and a sidebar's shade of the ink (the ring fell to 2.97:1 beside a chosen row).
    const QColor edge =
        readable(accent,
                 {window, palette.color(QPalette::Base), palette.color(QPalette::Button),
                  mixed(accent, tintedShare), mixed(palette.color(QPalette::WindowText), shadedShare)},
                 leastContrast);
    return {accent, edge, accentFace ? readable(accent, {accent}, leastContrast) : edge};
}

void NativeFocusRingView::surround(const QRect &control, double radius, bool accentFace, QRect allowed) {
    radius_ = radius;
    accentFace_ = accentFace;
    const QRect covered = control.adjusted(-reach, -reach, reach, reach);
    setGeometry(covered);
    allowed_ = (allowed.isNull() ? covered : allowed & covered).translated(-covered.topLeft());
    update();
}

// The band is filled, not stroked, so its straight sides lie on whole pixels: the edges keep their
// full colour where they meet the ground.
void NativeFocusRingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(allowed_);
    const Colours colours = NativeFocusRingView::colours(
        accent_ ? accent_() : palette().color(QPalette::Highlight), palette(), accentFace_);
    const QRectF control = QRectF(rect()).adjusted(reach, reach, -reach, -reach);
    const double corner = std::clamp(radius_, 0.0, std::min(control.width(), control.height()) / 2);
    // The control's outline pushed out by `distance`, rounded as the control is plus that distance.
    const auto outline = [&](double distance) {
        QPainterPath path;
        path.addRoundedRect(control.adjusted(-distance, -distance, distance, distance), corner + distance,
                            corner + distance);
        return path;
    };
    painter.fillPath(outline(width).subtracted(outline(width - edge)), colours.edge);
    painter.fillPath(outline(edge).subtracted(outline(0)), colours.inner);
    painter.fillPath(outline(width - edge).subtracted(outline(edge)), colours.accent);
}

} // namespace Ombrisk
