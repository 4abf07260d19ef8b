#pragma once

#include <optional>

class QWidget;

// Light and dark appearance at run time. The system's appearance is the session's (changed there
// at any time and announced to every process); the application may choose its own, and any
// window its own again. Qt 6.4 has no colour-scheme interface, so the theme's palette follows the
// application's effective appearance and every change is announced as a theme change; a window
// with its own appearance carries the matching palette.
namespace SimDesktopQt {

enum class Appearance { light, dark };

Appearance systemAppearance();

// None follows the system again.
void setAppAppearance(std::optional<Appearance> appearance);
std::optional<Appearance> appAppearance();

// A window's own appearance (on its top-level widget or any widget); none removes it.
void setWindowAppearance(QWidget *widget, std::optional<Appearance> appearance);
std::optional<Appearance> windowAppearance(const QWidget *widget);

// The nearest override up `widget`'s parents, else the application's, else the system's.
Appearance effectiveAppearance(const QWidget *widget);

// The session's appearance changed (the plugin calls this when the desktop announces it).
void systemAppearanceChanged(Appearance appearance);

} // namespace SimDesktopQt
