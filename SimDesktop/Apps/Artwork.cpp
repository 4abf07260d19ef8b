/*
 * Paints two pictures, the field of desktop icons and a browser window, and returns each as an
 * image. Both get their surface from canvas and hand the items one by one to drawItem, differing
 * in the order the cells fill, the ink and the dark edge under names. Geometry is worked out in
 * points and the image's pixel ratio does the scaling, so nothing past canvas deals with `scale`.
 */
#include "Artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace SimDesktopApps::Artwork {

namespace {

constexpr double IconSide = 56;
constexpr QSizeF Cell(96, 100);
constexpr double SidebarWidth = 160;
constexpr double HeaderHeight = 36;

// The pixel ratio must be set before a painter opens on the image, since it makes the painter take
// points: 100 x 50 points at scale 2 give 200 x 100 pixels, still drawn on as 100 x 50.
QImage canvas(QSizeF size, double scale, QColor fill) {
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

// An item as the Finder shows it: the icon, the name centred under it on at most two lines.
void drawItem(QPainter &p, const QRectF &cell, const FolderItem &item, QColor ink, bool shadowed) {
    const QRectF icon(cell.center().x() - IconSide / 2, cell.top() + 4, IconSide, IconSide);
    if (!item.icon.isNull())
        p.drawImage(icon, item.icon);
    p.setFont(uiFont(12));
    // In a 96 x 100 cell the icon ends 60 points down, which leaves the label a box 92 wide and 36
    // high.
    const QRectF label(cell.left() + 2, icon.bottom() + 4, cell.width() - 4,
                       cell.bottom() - icon.bottom() - 4);
    // Elided to a little less than two lines' width, 92 * 2 - 8 = 176 points, because wrapping
    // rarely fills the first line exactly. The middle goes, so the start and the extension of a
    // name survive.
    const QString text =
        QFontMetricsF(p.font()).elidedText(item.name, Qt::ElideMiddle, label.width() * 2 - 8);
    // Wrapping anywhere lets a long name without spaces use the second line too.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere;
    if (shadowed) {
        // White names over any wallpaper stay readable with a dark edge under them.
        p.setPen(QColor(0, 0, 0, 160));
        p.drawText(label.translated(0, 1), flags, text);
    }
    p.setPen(ink);
    p.drawText(label, flags, text);
}

} // namespace

QFont uiFont(int pixels, bool bold) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QImage desktop(QSizeF size, double scale, QRectF free, const std::vector<FolderItem> &items) {
    QImage image = canvas(size, scale, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // At least one row, as the count divides the index below even when `free` is very low.
    const int rows = std::max(1, int((free.height() - 16) / Cell.height()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Fills downwards, then leftwards. With 800 points free there are int(784 / 100) = 7 rows,
        // so item 7 starts the second column, its left edge 16 + 2 * 96 = 208 points from the
        // right.
        const double column = double(int(i) / rows), row = double(int(i) % rows);
        const QPointF at(free.right() - 16 - (column + 1) * Cell.width(),
                         free.top() + 16 + row * Cell.height());
        drawItem(p, QRectF(at, Cell), items[i], Qt::white, true);
    }
    return image;
}

QImage browser(QSizeF size, double scale, const QString &folderName, const std::vector<FolderItem> &items,
               bool dark) {
    const QColor ink = dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1D, 0x1D, 0x1F);
    const QColor faint = dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x86, 0x86, 0x8B);
    QImage image = canvas(size, scale, dark ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF sidebar(0, 0, SidebarWidth, size.height());
    p.fillRect(sidebar, dark ? QColor(0x2B, 0x2B, 0x2D) : QColor(0xF2, 0xF1, 0xF6));
    p.fillRect(QRectF(sidebar.right() - 1, 0, 1, size.height()),
               dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xDE, 0xDE, 0xE2));
    p.setFont(uiFont(11, true));
    p.setPen(faint);
    p.drawText(QRectF(12, 10, SidebarWidth - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("个人收藏"));
    p.setFont(uiFont(13));
    p.setPen(ink);
    double y = 32;
    for (const QString &place : {QStringLiteral("应用程序"), QStringLiteral("桌面"), QStringLiteral("文稿"),
                                 QStringLiteral("下载")}) {
        if (place == folderName)
            p.fillRect(QRectF(6, y, SidebarWidth - 12, 24),
                       dark ? QColor(0x45, 0x45, 0x48) : QColor(0xDC, 0xDC, 0xE0));
        p.drawText(QRectF(20, y, SidebarWidth - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, place);
        y += 26;
    }

    const QRectF content(SidebarWidth, 0, size.width() - SidebarWidth, size.height());
    p.setFont(uiFont(15, true));
    p.drawText(QRectF(content.left() + 16, 0, content.width() - 32, HeaderHeight),
               Qt::AlignLeft | Qt::AlignVCenter, folderName);
    p.fillRect(QRectF(content.left(), HeaderHeight, content.width(), 1),
               dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE5, 0xE5, 0xEA));
    // A window 680 wide leaves 520 beside the sidebar, and int(504 / 96) = 5 columns. Item 5 then
    // opens the second row at y = 36 + 12 + 100 = 148.
    const int columns = std::max(1, int((content.width() - 16) / Cell.width()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QPointF at(content.left() + 8 + (int(i) % columns) * Cell.width(),
                         HeaderHeight + 12 + (int(i) / columns) * Cell.height());
        // Rows only go down, so once one starts below the window the remaining items do too.
        if (at.y() > size.height())
            break;
        drawItem(p, QRectF(at, Cell), items[i], ink, false);
    }
    return image;
}

} // namespace SimDesktopApps::Artwork
