#include "Tavrin/Settings/Kit/AppIcon.h"

#include "Tavrin/Settings/Kit/Theme.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace Tavrin {

AppIcon::AppIcon(Platform::Desktop &desktop, std::optional<LunketCore::AppScope> app, QWidget *parent)
    : QWidget(parent), desktop_(desktop), app_(std::move(app)) {
    setFixedSize(side, side);
}

// Both the workspace icon and the accent are fetched at every paint, so a palette change or a
// reinstalled application shows without rebuilding the list.
void AppIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (app_) {
        const auto icon = desktop_.workspace().iconForFile(app_->path);
        QImage image;
        image.loadFromData(reinterpret_cast<const uchar *>(icon.png.data()), int(icon.png.size()), "PNG");
        painter.drawImage(rect(), image);
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Theme::accent());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("▦"));
}

} // namespace Tavrin
