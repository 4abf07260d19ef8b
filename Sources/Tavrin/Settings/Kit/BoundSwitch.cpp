/*
 * Keeps a two-state button and a model's Boolean in step. A toggle writes the new state through
 * the binding, then reads it back, so the model has the last word on what is shown. Changes made
 * in the model appear only when `refresh()` is called. Painting draws the track and knob from the
 * button's checked state, without reading the binding.
 */
#include "Tavrin/Settings/Kit/BoundSwitch.h"

#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QPainter>
#include <QSignalBlocker>

#include <stdexcept>

namespace Tavrin {

BoundSwitch::BoundSwitch(const QString &title, Binding<bool> binding, QWidget *parent)
    : QAbstractButton(parent), binding_(std::move(binding)) {
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    // Read by the desktop's Accessibility bridge as the platform reads a switch.
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::checkBox));
    setProperty(Platform::AccessibilityProperties::subrole, QStringLiteral("AXSwitch"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    Ombrisk::NativeFocusRing::setRadius(*this, trackSize.height() / 2.0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A value the model refuses snaps back here: if true is written and false is read, the refresh
    // unchecks the button.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        binding_.write(on);
        refresh();
    });
    // The button starts unchecked, so a model holding true is taken over here.
    refresh();
}

void BoundSwitch::refresh() {
    const bool on = binding_.read();
    if (on == isChecked())
        return;
    // Without the blocker `setChecked` would emit `toggled`, and a value just read would be
    // written back to the model.
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

QSize BoundSwitch::sizeHint() const {
    return trackSize;
}

void BoundSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track =
        QRectF(QPointF(0, 0), QSizeF(trackSize)).translated(0, (height() - trackSize.height()) / 2.0);
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.18);
    QColor fill = isChecked() ? SettingsStyle::accent(*this) : off;
    // Scales the alpha already chosen, so a disabled switch that is off goes from 0.18 to 0.072.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.4);
    Ombrisk::NativeFocusRing::setAccentFace(*this, isChecked() && isEnabled());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    // With a track 38 by 22 the knob is 18 wide, and its left edge stands at 2 when off and at 18
    // when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

BoundSwitch &switchNamed(const QWidget &page, const QString &title) {
    for (auto *control : page.findChildren<BoundSwitch *>())
        if (control->accessibleName() == title)
            return *control;
    throw std::out_of_range(title.toStdString());
}

} // namespace Tavrin
