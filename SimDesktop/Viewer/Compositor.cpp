/*
 * Paints the whole simulated desktop into one image, using state it asks the server for on each
 * render and window pictures read from the frame export. Layers go down in a fixed order: display
 * backgrounds, windows from back to front, the dock, the menu bar and, if wanted, the pointer.
 * While painting, it records in `layout_` where windows, dock, titles and status items ended up,
 * so that layout describes the latest render. Drawing is done in desktop points, and the painter's
 * transform turns them into pixels. Decoded icons are kept between renders to spare repeated
 * requests.
 */
#include "Compositor.h"
#include "JsonRect.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace SimDesktopViewer {

namespace {

// Qt's raster painter works in 16-bit device coordinates, and Qt holds images it reads to 256 MiB;
// past either a picture cannot be painted, so it is refused before anything is drawn.
constexpr int MaximumSide = 32767;
// At four bytes a pixel this allows 67,108,864 pixels, for example a picture of 8192 by 8192.
constexpr qint64 MaximumBytes = qint64(256) << 20;

// Starts from a null rectangle, which `united` ignores, so no display gives a null result.
// Displays of 1440x900 at (0, 0) and 1920x1080 at (1440, 0) give 3360x1080.
QRectF unionOf(const nlohmann::json &displays) {
    QRectF all;
    for (const auto &d : displays)
        all = all.united(rectOf(d.at("cgFrame")));
    return all;
}

// The limits are tested in floating point, before anything is narrowed to int. A span of 3360x1080
// points at scale 2 becomes 6720x2160 pixels, about 58 million bytes, and passes. One of
// 20000x5000 at scale 1 keeps within the side limit but needs 400 million bytes and is refused.
QSize pictureSize(const QRectF &all, double scale) {
    const QSizeF pixels = all.size() * scale;
    if (pixels.width() > MaximumSide || pixels.height() > MaximumSide ||
        pixels.width() * pixels.height() * 4 > double(MaximumBytes))
        throw std::length_error(QStringLiteral("the displays span %1x%2 points, too large for one picture at "
                                               "scale %3 (at most %4 pixels a side and 256 MiB)")
                                    .arg(qint64(all.width()))
                                    .arg(qint64(all.height()))
                                    .arg(scale)
                                    .arg(MaximumSide)
                                    .toStdString());
    return pixels.toSize();
}

} // namespace

// The area a picture covers, in points. `render` uses the same union, so while the displays stay
// unchanged, pixel (x, y) at scale s shows the point at the top left corner plus (x / s, y / s).
QRectF Compositor::bounds() {
    return unionOf(control_.control({"displays"}));
}

QImage Compositor::render(double scale, bool withPointer) {
    const nlohmann::json displays = control_.control({"displays"});
    const nlohmann::json windows = control_.control({"window", "list"});
    const bool dark = control_.control({"config", "get", "appearance"}) == "dark";
    const QRectF all = unionOf(displays);
    QImage image(pictureSize(all, scale), QImage::Format_ARGB32_Premultiplied);
    // Stays visible wherever the union includes ground that no display covers.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The later call applies to a point first: it is shifted by the origin and then scaled. With
    // the union starting at (-1440, 0) and scale 2, point (-1440, 10) lands on pixel (0, 20).
    // Swapping the calls would leave the shift unscaled.
    p.scale(scale, scale);
    p.translate(-all.topLeft());

    for (const auto &d : displays) {
        const QRectF frame = rectOf(d.at("cgFrame"));
        QLinearGradient desktop(frame.topLeft(), frame.bottomRight());
        desktop.setColorAt(0, QColor(0x2E, 0x5C, 0x8A));
        desktop.setColorAt(1, QColor(0x1B, 0x2A, 0x49));
        p.fillRect(frame, desktop);
    }

    drawWindows(p, windows, dark);
    // `drawMenuBar` appends to the strip's lists, so they must start empty. The reset also drops
    // old areas when there is no display or no bar to draw.
    layout_.strip = {};
    layout_.dock = {};
    if (!displays.empty()) {
        drawDock(p, displays[0], dark);
        // The menu-bar strip of the primary display, above every window.
        const QRectF frame = rectOf(displays[0].at("cgFrame"));
        const QRectF visible = rectOf(displays[0].at("cgVisibleFrame"));
        // The bar fills the gap between the display's top and its visible area: with tops at 0 and
        // 25 it is 25 points high. Without a gap nothing is drawn and the strip stays empty.
        const QRectF bar(frame.x(), frame.y(), frame.width(), visible.y() - frame.y());
        if (bar.height() > 0)
            drawMenuBar(p, bar, dark);
    }

    // Drawn last so that nothing covers it. The arrow's tip is its first point and sits exactly on
    // the pointer's position.
    if (withPointer) {
        const auto pointer = control_.control({"pointer"});
        const QPointF at(pointer.at("x").get<double>(), pointer.at("y").get<double>());
        QPainterPath arrow;
        arrow.moveTo(at);
        arrow.lineTo(at + QPointF(0, 16));
        arrow.lineTo(at + QPointF(4.5, 12));
        arrow.lineTo(at + QPointF(11, 11));
        arrow.closeSubpath();
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPath(arrow);
    }
    return image;
}

void Compositor::drawWindows(QPainter &p, const nlohmann::json &windows, bool dark) {
    layout_.windows.clear();
    // Back to front: the list comes front to back.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto &w = *it;
        // A window that does not state `visible` is skipped, while a missing `minimised` or
        // `hiddenWithApp` counts as false.
        if (!w.value("visible", false) || w.value("minimised", false) || w.value("hiddenWithApp", false))
            continue;
        const WindowChrome chrome(w);
        chrome.drawShadow(p);
        const QRectF &frame = chrome.content();
        if (auto pixels = SimDesktopFrames::FrameExport::read(frames_, chrome.windowId())) {
            // The picture is stretched to the content rectangle, whatever its own pixel size.
            p.drawImage(frame, *pixels);
        } else if (w.value("level", 0) > SimDesktop::WindowWire::DesktopElementLevelLimit) {
            // Until its owner's first picture arrives; a desktop element shows the desktop meanwhile.
            p.fillRect(frame, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC));
            // Without a title bar the placeholder itself carries the title, so the window can
            // still be told apart.
            if (chrome.titleBar().isEmpty()) {
                p.setPen(dark ? Qt::white : Qt::black);
                p.drawText(frame.adjusted(8, 4, -8, -4), Qt::AlignTop | Qt::AlignLeft,
                           QString::fromStdString(w.value("title", std::string())));
            }
        }
        chrome.drawFrame(p, dark);
        // Inserting at the front while walking from back to front leaves the layout ordered front
        // to back, so a search from its start meets the topmost window first.
        layout_.windows.insert(layout_.windows.begin(), chrome);
    }
}

void Compositor::drawDock(QPainter &p, const nlohmann::json &primary, bool dark) {
    layout_.dock =
        DockStrip(primary, control_.control({"config", "get", "dock"}), control_.control({"dock", "tiles"}));
    // A tile's custom image wins; if it has none, or it cannot be fetched or decoded, the bundle's
    // icon is used.
    layout_.dock.draw(p, dark, [this](const DockStrip::Tile &tile) {
        const QImage *custom = tile.customImage ? tileImage(tile.bundleId) : nullptr;
        return custom ? custom : bundleIcon(tile.bundlePath);
    });
}

// Returns a pointer into `icons_`, which a later lookup may clear, so it must not be kept. Failed
// loads are cached as null images too, which saves asking again for a bundle without a readable
// icon.
const QImage *Compositor::bundleIcon(const std::string &bundlePath) {
    if (bundlePath.empty())
        return nullptr;
    auto it = icons_.find(bundlePath);
    if (it == icons_.end()) {
        const nlohmann::json answer = control_.control({"icon", bundlePath});
        QImage icon(QString::fromStdString(answer.value("path", std::string())));
        // Keeps the cache bounded by emptying it whole. It happens before the insertion, so the
        // entry about to be returned survives.
        if (icons_.size() > 64)
            icons_.clear();
        it = icons_.emplace(bundlePath, icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)).first;
    }
    return it->second.isNull() ? nullptr : &it->second;
}

// Asks the server on every call, since the tile gives no hash that would reveal a changed image.
// `tileImages_` holds the decoded picture so that the returned pointer outlives this function; the
// next call for the same bundle overwrites it.
const QImage *Compositor::tileImage(const std::string &bundleId) {
    const nlohmann::json answer = control_.control({"dock", "image", bundleId});
    if (!answer.is_object() || !answer["image"].is_binary())
        return nullptr;
    const auto &bytes = answer["image"].get_binary();
    QImage image = QImage::fromData(bytes.data(), int(bytes.size()), "PNG");
    if (image.isNull())
        return nullptr;
    auto &kept = tileImages_[bundleId];
    kept = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return &kept;
}

// The cache key is the hash of the picture, not the index, so an item that moves along the strip
// keeps its image and a changed picture is fetched anew.
const QImage *Compositor::itemImage(std::size_t index, const std::string &hash) {
    if (auto it = images_.find(hash); it != images_.end())
        return &it->second;
    const nlohmann::json answer = control_.control({"statusbar", "image", std::to_string(index)});
    // The item list may have changed since the menu bar's state was read, and the index may now
    // mean another item. Comparing hashes keeps that item's picture from being stored under this
    // hash.
    if (!answer.is_object() || answer.value("imageHash", std::string()) != hash || !answer["png"].is_binary())
        return nullptr;
    const auto &bytes = answer["png"].get_binary();
    QImage image = QImage::fromData(bytes.data(), int(bytes.size()), "PNG");
    if (image.isNull())
        return nullptr;
    if (images_.size() > 64)
        images_.clear();
    return &(images_[hash] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Saving and restoring matters to `drawMenuBar`, which draws its text with the ink pen right after
// this call.
void Compositor::drawHighlight(QPainter &p, const QRectF &area, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 0x4C) : QColor(0, 0, 0, 0x2E));
    p.drawRoundedRect(area.adjusted(1, 2, -1, -2), 4, 4);
    p.restore();
}

void Compositor::drawMenuBar(QPainter &p, const QRectF &bar, bool dark) {
    const nlohmann::json state = control_.control({"menubar"});
    const QColor ink = dark ? Qt::white : Qt::black;
    layout_.strip.bar = bar;
    p.fillRect(bar, dark ? QColor(0x1E, 0x1E, 0x1E, 0xCC) : QColor(0xF6, 0xF6, 0xF6, 0xCC));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    p.setPen(ink);

    // The front application's name in bold, then its menu titles. As on the real menu bar, the
    // first menu is the application menu: its own title is never shown, the bold name opens it.
    double x = bar.x() + 16;
    const nlohmann::json &front = state["front"];
    const nlohmann::json &titles = state["titles"];
    // What the keyboard highlights (Control-F2, Control-F8) is drawn as the system draws an open
    // menu's title.
    const nlohmann::json highlighted = state.value("highlighted", nlohmann::json()).is_object()
                                           ? state["highlighted"]
                                           : nlohmann::json::object();
    // Runs at least once when there is a front application, so its name appears even if it has no
    // menus.
    for (std::size_t i = 0; i < std::max<std::size_t>(titles.size(), front.is_object() ? 1 : 0); ++i) {
        const bool applicationMenu = i == 0 && front.is_object();
        font.setBold(applicationMenu);
        p.setFont(font);
        const QString text = QString::fromStdString(applicationMenu ? front.value("name", std::string())
                                                                    : titles[i].get<std::string>());
        const double width = p.fontMetrics().horizontalAdvance(text);
        // The area reaches 8 points beyond the text on both sides. Text 40 wide at x = 16 gives an
        // area from 8 to 64; the next text starts at 76 and its area at 68, so neighbouring areas
        // stay 4 points apart.
        const QRectF area(x - 8, bar.y(), width + 16, bar.height());
        if (highlighted.value("title", -1) == int(i))
            drawHighlight(p, area, dark);
        p.drawText(area, Qt::AlignCenter, text);
        // An application name drawn without any menu behind it gets no area, so the recorded areas
        // match the server's titles index for index.
        if (i < titles.size())
            layout_.strip.titles.push_back(area);
        x += width + 20;
    }

    // Status items: template images take the strip's ink, others keep their colours.
    for (const auto &item : state["items"]) {
        const QRectF frame = rectOf(item.at("frame"));
        layout_.strip.items.push_back(frame);
        // The two defaults differ on purpose: with no highlight and no item id, -1 and -2 do not
        // match.
        if (highlighted.value("itemId", -1) == item.value("itemId", -2))
            drawHighlight(p, frame, dark);
        const QImage *image =
            item.value("hasImage", false)
                ? itemImage(item.at("index").get<std::size_t>(), item.value("imageHash", std::string()))
                : nullptr;
        if (!image) {
            // Without an image the item still shows where it is: its label's first letter.
            const QString label = QString::fromStdString(item.value("label", std::string()));
            if (!label.isEmpty())
                p.drawText(frame, Qt::AlignCenter, label.left(1));
            continue;
        }
        // Fits the image inside the frame with 2 points of margin on each side and at most 20
        // points of height. In a 30x24 frame the limit is 26x20, so a 64x64 image becomes 20x20
        // and is centred below.
        QSizeF box =
            QSizeF(image->size())
                .scaled(QSizeF(frame.width() - 4, std::min(frame.height() - 4, 20.0)), Qt::KeepAspectRatio);
        const QRectF target(frame.center() - QPointF(box.width() / 2, box.height() / 2), box);
        if (!item.value("template", false)) {
            p.drawImage(target, *image);
            continue;
        }
        // Starts as a solid sheet of ink, and `DestinationIn` then keeps it only as far as the
        // image is opaque. Only the template's alpha counts; its own colours are lost.
        QImage tinted(image->size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(ink);
        QPainter mask(&tinted);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(0, 0, *image);
        // The mask painter must finish with `tinted` before the image is drawn from.
        mask.end();
        p.drawImage(target, tinted);
    }
}

} // namespace SimDesktopViewer
