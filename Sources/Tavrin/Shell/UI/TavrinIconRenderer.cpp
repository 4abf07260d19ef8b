#include "Tavrin/Shell/UI/TavrinIconRenderer.h"

#include <QApplication>
#include <QIcon>

namespace Tavrin::TavrinIconRenderer {

QImage image(Platform::Desktop &desktop, const QColor &) {
    auto &bundles = desktop.bundles();
    if (const auto main = bundles.mainBundle())
        if (const auto path = bundles.pathForResource(*main, "BrandIcon", "png")) {
            QImage brand(QString::fromStdString(desktop.systemPaths().resolve(*path)));
            if (!brand.isNull())
                return brand;
        }
    return QApplication::windowIcon().pixmap(512).toImage();
}

} // namespace Tavrin::TavrinIconRenderer
