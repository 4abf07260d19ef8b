#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <Qt>

#include <cstdint>

class QObject;
class QWidget;

namespace Tavrin {

// Small pieces shared by the mouse-gesture and trackpad pages: the system colours the pages name,
// the identifier a control is found by through Accessibility, and the event flags of Qt's modifiers.
namespace GesturePageKit {

// Whether the application palette is the dark one (the session's appearance).
bool dark();
QColor systemPink();
QColor systemIndigo();
QColor controlBackground();
void setIdentifier(QObject *control, const QString &identifier);
// What Accessibility reads as the control's value where Qt reports none (a canvas's contacts).
void setValue(QObject *control, const QVariant &value);
// The event-flag bits (Shift, Control, Option, Command) of Qt's modifiers, which name Command
// "Control" and Control "Meta" as on the original platform.
std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers);
// The accent of the program's palette, read afresh (`Theme::accent`).
QColor accent();
// Gives a sheet or popover window the accent as its palette's highlight: a window of its own takes
// its palette from the settings window's frame, which the accent does not reach.
void takeAccent(QWidget &window, const QColor &accent);

} // namespace GesturePageKit

} // namespace Tavrin
