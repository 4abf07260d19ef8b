/*
 * Turns the Dock's settings and tile list into geometry once, in the constructor, and then answers
 * clicks and paints from that stored geometry. Hit testing and drawing use the same tile frames,
 * so a click lands on what was drawn. An empty area is the shared sign for no Dock: it contains no
 * point and draw returns at once. A side Dock runs its tiles downwards, a bottom one to the right.
 */
#include "DockStrip.h"

#include "JsonRect.h"

#include <QFont>

namespace SimDesktopViewer {

namespace {

constexpr double Gap = 4;     // between tiles, and between a tile and the panel's edge across it
constexpr double Padding = 8; // at the panel's ends
constexpr double SmallestDrawn = 16;

} // namespace

DockStrip::DockStrip(const nlohmann::json &display, const nlohmann::json &settings,
                     const nlohmann::json &tiles) {
    const QRectF frame = rectOf(display.at("cgFrame")), visible = rectOf(display.at("cgVisibleFrame"));
    const std::string side = settings.value("orientation", std::string("bottom"));
    vertical_ = side != "bottom";
    if (side == "left")
        area_ = QRectF(frame.left(), visible.top(), visible.left() - frame.left(), visible.height());
    else if (side == "right")
        area_ = QRectF(visible.right(), visible.top(), frame.right() - visible.right(), visible.height());
    else
        area_ = QRectF(frame.left(), visible.bottom(), frame.width(), frame.bottom() - visible.bottom());
    const double thickness = vertical_ ? area_.width() : area_.height();
    // The size limit also keeps tiles positive: at a thickness of 16 the side below is 16 - 12 =
    // 4.
    if (settings.value("autohide", false) || thickness < SmallestDrawn) {
        area_ = {};
        return;
    }
    // Each tile keeps the room between it and the screen's edge for its running dot.
    const double tileSide = thickness - 3 * Gap;
    // Each tile brings one gap and the last gap is taken back: 3 tiles of 68 give 16 + 3 * 72 - 4
    // = 228. Without tiles only the padding of 16 is left.
    const double length = 2 * Padding + double(tiles.size()) * (tileSide + Gap) - (tiles.empty() ? 0 : Gap);
    const QPointF centre = area_.center();
    panel_ = vertical_ ? QRectF(area_.left() + Gap / 2, centre.y() - length / 2, thickness - Gap, length)
                       : QRectF(centre.x() - length / 2, area_.top() + Gap / 2, length, thickness - Gap);
    // Tiles sit a gap from the side facing the windows, which is the right side for a left Dock.
    // The dot's room is then left at the screen's edge.
    const double across =
        side == "left" ? area_.right() - Gap - tileSide : (vertical_ ? area_.left() : area_.top()) + Gap;
    double along = (vertical_ ? panel_.top() : panel_.left()) + Padding;
    for (const auto &t : tiles) {
        const QRectF tile =
            vertical_ ? QRectF(across, along, tileSide, tileSide) : QRectF(along, across, tileSide, tileSide);
        tiles_.push_back({t.value("bundleId", std::string()), t.value("bundlePath", std::string()),
                          QString::fromStdString(t.value("name", std::string())), tile,
                          t.value("customImage", false)});
        along += tileSide + Gap;
    }
    // At a thickness of 80 a bottom tile spans 4 to 72, so its centre is 38 and the dot's is 76.
    // With its radius of 2 the dot ends at 78, just on the panel's edge.
    dotOffset_ = side == "left"    ? QPointF(-(tileSide / 2 + Gap), 0)
                 : side == "right" ? QPointF(tileSide / 2 + Gap, 0)
                                   : QPointF(0, tileSide / 2 + Gap);
}

std::optional<std::vector<std::string>> DockStrip::commandAt(QPointF at) const {
    if (!area_.contains(at))
        return std::nullopt;
    for (const auto &t : tiles_)
        if (t.frame.contains(at))
            return std::vector<std::string>{"dock", "click", t.bundleId};
    // An empty command differs from no answer: the caller takes the press and runs nothing.
    return std::vector<std::string>{};
}

void DockStrip::draw(QPainter &p, bool dark, const std::function<const QImage *(const Tile &)> &icon) const {
    if (area_.isEmpty())
        return;
    p.save();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 0x30) : QColor(0, 0, 0, 0x20), 0.5));
    p.setBrush(dark ? QColor(0x28, 0x28, 0x28, 0xC0) : QColor(0xF4, 0xF4, 0xF4, 0xB0));
    p.drawRoundedRect(panel_, 14, 14);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // All tiles have one size, so the first sets the font; without tiles there is no first to
    // read.
    font.setPixelSize(int(tiles_.empty() ? 13 : tiles_[0].frame.height() / 2));
    font.setBold(true);
    p.setFont(font);
    for (const auto &t : tiles_) {
        if (const QImage *image = icon(t)) {
            p.drawImage(t.frame, *image);
        } else {
            // No icon to show: the application's initial on a tile.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x8E, 0x8E, 0x93));
            p.drawRoundedRect(t.frame.adjusted(2, 2, -2, -2), 10, 10);
            p.setPen(Qt::white);
            p.drawText(t.frame, Qt::AlignCenter, t.name.left(1));
        }
        // Every tile is a running application.
        const QPointF dot = t.frame.center() + dotOffset_;
        // The initial's white pen would otherwise outline the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x40, 0x40, 0x40));
        p.drawEllipse(dot, 2, 2);
    }
    p.restore();
}

} // namespace SimDesktopViewer
