#include "Tavrin/Window/TavrinIconRenderer.h"

#include "Ombrisk/Widgets/NativeAppIconArtwork.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <optional>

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

// Every palette gets the same image, so it is read and decoded once, at the first palette asked
// for (the application icon at the start): the appearance picker, which asks for each palette when
// the settings page is made, then costs the main thread no file read and no decoding.
Ombrisk::AppearanceModel::IconBuilder builder(Platform::Desktop &desktop) {
    return [&desktop, made = std::make_shared<std::optional<QIcon>>()](Ombrisk::NativeAccentPalette) {
        if (!*made)
            *made = image(desktop);
        return **made;
    };
}

} // namespace Tavrin::TavrinIconRenderer
