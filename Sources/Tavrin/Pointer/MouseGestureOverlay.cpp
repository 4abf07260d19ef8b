/*
 * Draws a gesture's trail in a window that spans the displays. show() measures the screens, moves
 * the window over them, shifts the points into its coordinates and asks for a repaint;
 * paintEvent() then draws from the stored copy. An empty list only hides the window, which is kept
 * for the next stroke.
 */
#include "Tavrin/Pointer/MouseGestureOverlay.h"

#include "Tavrin/Pointer/OverlayWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace Tavrin {

namespace {

// The system's indigo at 0.85 opacity and its pink.
const QColor trailColour(88, 86, 214, 217);
const QColor startColour(255, 45, 85);
constexpr double lineWidth = 5;
constexpr double startDiameter = 8;

QRect screenUnion() {
    // Starts as a null rectangle, which adds nothing to a union. Displays at x 0 (1440 wide) and x
    // -1920 (1920 wide) give x -1920, width 3360.
    QRect all;
    for (const auto *screen : QGuiApplication::screens())
        all |= screen->geometry();
    return all;
}

} // namespace

// The panel and its one view: strokes the path and marks where it began.
class MouseGestureOverlay::TrailView : public OverlayWindow {
public:
    void setPoints(std::vector<QPointF> points) {
        points_ = std::move(points);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        clear(painter);
        if (points_.empty())
            return;
        QPainterPath path(points_.front());
        for (std::size_t i = 1; i < points_.size(); ++i)
            path.lineTo(points_[i]);
        painter.setPen(QPen(trailColour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // No brush is set yet, so the open path is stroked but not filled. The dot follows, to lie
        // on top of the line.
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(startColour);
        painter.drawEllipse(points_.front(), startDiameter / 2, startDiameter / 2);
    }

private:
    std::vector<QPointF> points_;
};

// Defined here, where TrailView is complete, because the unique_ptr must be able to delete it.
MouseGestureOverlay::MouseGestureOverlay() = default;
MouseGestureOverlay::~MouseGestureOverlay() = default;

void MouseGestureOverlay::show(const std::vector<Sorvik::MousePoint> &points) {
    if (points.empty()) {
        if (panel_)
            panel_->hide();
        return;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (!panel_)
        panel_ = std::make_unique<TrailView>();
    // Displays may have come or gone since the last stroke.
    const QRect screens = screenUnion();
    panel_->setGeometry(screens);
    panel_->setPoints(toView(points, screens));
    panel_->show();
    panel_->raise();
}

bool MouseGestureOverlay::isVisible() const {
    return panel_ && panel_->isVisible();
}

std::vector<QPointF> MouseGestureOverlay::toView(const std::vector<Sorvik::MousePoint> &points,
                                                 const QRect &screens) {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const auto &p : points)
        out.emplace_back(p.x - screens.x(), p.y - screens.y());
    return out;
}

} // namespace Tavrin
