#include "Tavrin/Shell/AccentColor.h"

#include "Ombrisk/NativeAccentPalette.h"

namespace Tavrin {

QColor accentColor(Platform::UserDefaults &defaults) {
    using Ombrisk::NativeAccentPalette;
    const auto palette = NativeAccentPalette::current(
        NativeAccentPalette::terracotta, NativeAccentPalette::standardDefaultsKey,
        [&](std::string_view key) { return defaults.string(std::string(key)); });
    const auto c = palette.color();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

} // namespace Tavrin
