#include "Tavrin/Settings/Kit/AppIcon.h"

#include "Tavrin/Settings/Kit/AppIconCache.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QFont>
#include <QPainter>

namespace Tavrin {

AppIcon::AppIcon(Platform::Desktop &desktop, std::optional<LunketCore::AppScope> app, QWidget *parent)
    : QWidget(parent), desktop_(desktop), app_(std::move(app)) {
    setFixedSize(side, side);
}

// The accent is read at every paint, so a palette change shows without rebuilding the list; the
// image is the one kept for the bundle, and a faint tile stands in while it is read.
void AppIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (app_) {
        if (const QImage *image = AppIconCache::icon(desktop_.workspace(), app_->path, *this)) {
            painter.drawImage(rect(), *image);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor tile = Theme::ink();
        tile.setAlphaF(0.08f);
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Theme::accent());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("▦"));
}

} // namespace Tavrin
