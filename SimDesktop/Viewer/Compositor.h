#pragma once

#include "ScreenLayout.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace SimDesktop {
class Client;
}

namespace SimDesktopViewer {

// The session's screen as one image: every display's desktop, every visible window composited back
// to front with alpha from the frames its owner exports (a plain panel where none arrived yet, none
// for a desktop element) inside the decoration the desktop draws for it, the Dock, and the menu-bar
// strip on the primary display (the front application's name and menu titles, the status items
// with template images in the strip's ink). Global CG points times `scale`.
class Compositor {
public:
    Compositor(SimDesktop::Client &control, std::filesystem::path framesFolder)
        : control_(control), frames_(std::move(framesFolder)) {}

    // Throws SimDesktop::ClientError when the session does not answer, std::length_error when the
    // displays span more than one picture can hold at `scale`.
    QImage render(double scale, bool withPointer);
    // The arrangement's bounds in global points (the union of the displays).
    QRectF bounds();
    const ScreenLayout &layout() const { return layout_; }

private:
    void drawWindows(QPainter &p, const nlohmann::json &windows, bool dark);
    void drawDock(QPainter &p, const nlohmann::json &primary, bool dark);
    // The keyboard's highlight on a menu title or a status item.
    static void drawHighlight(QPainter &p, const QRectF &area, bool dark);
    void drawMenuBar(QPainter &p, const QRectF &bar, bool dark);
    // An item's image by content hash, fetched once.
    const QImage *itemImage(std::size_t index, const std::string &hash);
    // The icon the session gives an application bundle, fetched once; null when it has none.
    const QImage *bundleIcon(const std::string &bundlePath);
    // The image a running application gave its tile, asked anew at every drawing (it changes with
    // the application's appearance); null when it has none.
    const QImage *tileImage(const std::string &bundleId);

    SimDesktop::Client &control_;
    std::filesystem::path frames_;
    ScreenLayout layout_;
    std::map<std::string, QImage> images_;
    std::map<std::string, QImage> icons_;
    std::map<std::string, QImage> tileImages_;
};

} // namespace SimDesktopViewer
