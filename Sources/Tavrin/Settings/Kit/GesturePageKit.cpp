/*
 * Stateless helpers for colours, accessibility properties and modifier flags. The colour functions
 * read the application palette or theme on each call, so a caller that stores a result must ask
 * again after an appearance change.
 */
#include "Tavrin/Settings/Kit/GesturePageKit.h"

#include "Platform/AccessibilityProperties.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace Tavrin::GesturePageKit {

bool dark() {
    // Lightness runs from 0 to 255, so the split falls at the middle: a window colour of (30, 30,
    // 30) is dark, (255, 255, 255) is light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The system's own values for light and dark appearance.
QColor systemPink() {
    return dark() ? QColor(255, 55, 95) : QColor(255, 45, 85);
}

QColor systemIndigo() {
    return dark() ? QColor(94, 92, 230) : QColor(88, 86, 214);
}

QColor controlBackground() {
    return dark() ? QColor(30, 30, 30) : QColor(255, 255, 255);
}

void setIdentifier(QObject *control, const QString &identifier) {
    // The property the platform's Accessibility bridge answers "AXIdentifier" from.
    control->setProperty(Platform::AccessibilityProperties::identifier, identifier);
}

void setValue(QObject *control, const QVariant &value) {
    // The property the platform's Accessibility bridge answers "AXValue" from.
    control->setProperty(Platform::AccessibilityProperties::value, value);
}

// Qt's Shift with Control gives `Shift | Command`. Other modifiers, such as the keypad's, add no
// bit.
std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    using namespace SystemValues::EventFlag;
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= Shift;
    if (modifiers & Qt::MetaModifier)
        flags |= Control;
    if (modifiers & Qt::AltModifier)
        flags |= Alternate;
    if (modifiers & Qt::ControlModifier)
        flags |= Command;
    return flags;
}

QColor accent() {
    return Theme::accent();
}

void takeAccent(QWidget &window, const QColor &accent) {
    // Works on a copy of the window's palette, so its other roles stay as they were; the highlight
    // is set for the active, inactive and disabled groups alike.
    QPalette tinted = window.palette();
    tinted.setColor(QPalette::Highlight, accent);
    window.setPalette(tinted);
}

} // namespace Tavrin::GesturePageKit
