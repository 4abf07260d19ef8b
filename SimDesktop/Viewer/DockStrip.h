#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktopViewer {

// The Dock in the strip the session reserves for it on the primary display (the part of the
// display's frame its visible frame leaves out on the Dock's side): a panel with one tile per tile
// the server keeps, in its order, each under a dot as a running application. An autohidden Dock
// reserves a sliver and is not drawn.
class DockStrip {
public:
    struct Tile {
        std::string bundleId;
        std::string bundlePath;
        QString name;
        QRectF frame;
        // The running application gave its tile an image of its own (`dock image`).
        bool customImage = false;
    };

    // `display` an entry of `displays`, `settings` the session's `dock` setting, `tiles` the
    // answer of `dock tiles`.
    DockStrip(const nlohmann::json &display, const nlohmann::json &settings, const nlohmann::json &tiles);
    DockStrip() = default;

    // Empty when nothing is drawn.
    const QRectF &area() const { return area_; }
    const std::vector<Tile> &tiles() const { return tiles_; }
    // The control command a click at `at` runs: `dock click` on a tile, nothing elsewhere on the
    // strip (a press there never reaches the windows behind); no answer outside the strip.
    std::optional<std::vector<std::string>> commandAt(QPointF at) const;

    // `icon` answers the image a tile shows (the one its application set, else its bundle's
    // icon), or null for none.
    void draw(QPainter &p, bool dark, const std::function<const QImage *(const Tile &tile)> &icon) const;

private:
    QRectF area_;
    QRectF panel_;
    bool vertical_ = false;
    QPointF dotOffset_; // from a tile's centre to its running dot, towards the screen's edge
    std::vector<Tile> tiles_;
};

} // namespace SimDesktopViewer
