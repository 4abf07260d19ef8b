#include "Tavrin/Shell/UI/Theme.h"

#include "Ombrisk/NativeAccentPalette.h"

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
    using Ombrisk::NativeAccentPalette;
    const auto palette = NativeAccentPalette::current(
        NativeAccentPalette::terracotta, NativeAccentPalette::standardDefaultsKey,
        [&](std::string_view key) { return defaults.string(std::string(key)); });
    const auto c = palette.color();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QString css(QColor color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

} // namespace Tavrin::Theme
