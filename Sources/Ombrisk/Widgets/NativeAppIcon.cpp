/*
 * Turns a drawing function into a `QIcon` that runs it at whatever size is asked for. A custom
 * icon engine holds the function and the artwork's bounds; `pixmap` goes through `paint`, which
 * maps the artwork onto the canvas and the canvas onto the target. `render` turns a finished icon
 * into an image.
 */
#include "Ombrisk/Widgets/NativeAppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace Ombrisk {

namespace {

// Draws the artwork anew for every rendering, so each size gets sharp edges.
class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(QRectF bounds, std::function<void(QPainter &)> drawing)
        : bounds_(bounds), drawing_(std::move(drawing)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The transforms act on the drawing in reverse order: its centre goes to the origin, is
        // scaled, then moves to the middle of the canvas and onto the target. Bounds of 200 by 200
        // scale by 824 / 200 = 4.12 and leave a margin of 100 on each side.
        painter->scale(rect.width() / NativeAppIcon::canvas, rect.height() / NativeAppIcon::canvas);
        painter->translate(NativeAppIcon::canvas / 2, NativeAppIcon::canvas / 2);
        const double scale = NativeAppIcon::artworkSpan / std::max(bounds_.width(), bounds_.height());
        painter->scale(scale, scale);
        painter->translate(-bounds_.center());
        drawing_(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return out;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new DrawnIconEngine(bounds_, drawing_); }
    QString key() const override { return QStringLiteral("Ombrisk.NativeAppIcon"); }

private:
    QRectF bounds_;
    std::function<void(QPainter &)> drawing_;
};

} // namespace

QIcon NativeAppIcon::image(QRectF artworkBounds, std::function<void(QPainter &)> drawing) {
    // One positive side is enough, since `paint` divides only by the longer one; the negated test
    // also turns away NaN.
    if (!(artworkBounds.width() > 0 || artworkBounds.height() > 0) || !drawing)
        return {};
    return QIcon(new DrawnIconEngine(artworkBounds, std::move(drawing)));
}

QImage NativeAppIcon::render(const QIcon &icon, int side) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon.paint(&painter, out.rect());
    return out;
}

} // namespace Ombrisk
