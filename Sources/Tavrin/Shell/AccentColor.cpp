#include "Tavrin/Shell/AccentColor.h"

#include "Ombrisk/NativeAccentPalette.h"

namespace Tavrin {

namespace {

// Main thread only, like every view that reads it.
std::function<QColor()> &source() {
    static std::function<QColor()> installed;
    return installed;
}

} // namespace

QColor accentColor() {
    if (const auto &read = source())
        return read();
    const auto c = Ombrisk::NativeAccentPalette::terracotta.color();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

void setAccentSource(std::function<QColor()> source) {
    Tavrin::source() = std::move(source);
}

} // namespace Tavrin
