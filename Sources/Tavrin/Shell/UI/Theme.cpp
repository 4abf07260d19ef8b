/*
 * Reads the ink, muted and canvas colours from the application's palette at each call, and formats
 * colours for style sheets.
 */
#include "Tavrin/Shell/UI/Theme.h"

#include "Tavrin/Shell/AccentColor.h"

#include <QApplication>
#include <QPalette>

namespace Tavrin::Theme {

QColor ink() {
    return QApplication::palette().color(QPalette::WindowText);
}

QColor muted() {
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor canvas() {
    return QApplication::palette().color(QPalette::Window);
}

QColor accent(Platform::UserDefaults &defaults) {
    return accentColor(defaults);
}

QString css(QColor color, double opacity) {
    // The opacity scales the colour's own alpha: a half-transparent colour at 0.5 comes out near
    // 0.25.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

} // namespace Tavrin::Theme
