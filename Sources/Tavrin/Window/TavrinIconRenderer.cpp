#include "Tavrin/Window/TavrinIconRenderer.h"

#include "Ombrisk/Widgets/NativeAppIconArtwork.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

namespace Tavrin::TavrinIconRenderer {

QIcon image(Platform::Desktop &desktop) {
    auto &bundles = desktop.bundles();
    const auto main = bundles.mainBundle();
    if (const auto path = main ? bundles.pathForResource(*main, "BrandIcon", "png") : std::nullopt) {
        const QImage brand(QString::fromStdString(desktop.systemPaths().resolve(*path)));
        if (!brand.isNull())
            return QIcon(QPixmap::fromImage(brand));
    }
    QIcon artwork = Ombrisk::NativeAppIconArtwork::icon(Ombrisk::NativeAccentPalette::terracotta);
    return artwork.isNull() ? QGuiApplication::windowIcon() : artwork;
}

Ombrisk::AppearanceModel::IconBuilder builder(Platform::Desktop &desktop) {
    return [&desktop](Ombrisk::NativeAccentPalette) { return image(desktop); };
}

} // namespace Tavrin::TavrinIconRenderer
