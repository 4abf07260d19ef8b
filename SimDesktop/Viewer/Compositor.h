#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace SimDesktop {
class Client;
}

namespace SimDesktopViewer {

// Where the last rendered menu-bar strip put its parts, in global CG points, so clicks on it can be
// sent to what was drawn there.
struct StripLayout {
    QRectF bar;
    std::vector<QRectF> items;  // by the item's index in the server's list
    std::vector<QRectF> titles; // by the title's index in the front application's menu
};

// The session's screen as one image: every display's desktop, the menu-bar strip on the primary
// display (the front application's name and menu titles, the status items with template images
// in the strip's ink), and every visible window composited back to front with alpha from the
// frames its owner exports (a plain panel where none arrived yet). Global CG points times `scale`.
class Compositor {
public:
    Compositor(SimDesktop::Client &control, std::filesystem::path framesFolder)
        : control_(control), frames_(std::move(framesFolder)) {}

    // Throws SimDesktop::ClientError when the session does not answer.
    QImage render(double scale, bool withPointer);
    // The arrangement's bounds in global points (the union of the displays).
    QRectF bounds();
    const StripLayout &strip() const { return strip_; }

private:
    void drawMenuBar(QPainter &p, const QRectF &bar, bool dark);
    // An item's image by content hash, fetched once.
    const QImage *itemImage(std::size_t index, const std::string &hash);

    SimDesktop::Client &control_;
    std::filesystem::path frames_;
    StripLayout strip_;
    std::map<std::string, QImage> images_;
};

} // namespace SimDesktopViewer
