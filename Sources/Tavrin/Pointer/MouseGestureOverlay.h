#pragma once

#include "Sorvik/MousePoint.h"

#include <QPointF>
#include <QRect>

#include <memory>
#include <vector>

namespace Tavrin {

// Draws the stroke of a running mouse gesture above every window, across all displays, without
// taking clicks or focus: one borderless, transparent, click-through window over the union of
// the screens, made on the first trail and kept, hidden between strokes.
//
// Threading: main thread only; the tap calls `show` from its callback. A process without a GUI
// application (a headless test) draws nothing.
class MouseGestureOverlay {
public:
    MouseGestureOverlay();
    ~MouseGestureOverlay();
    MouseGestureOverlay(const MouseGestureOverlay &) = delete;
    MouseGestureOverlay &operator=(const MouseGestureOverlay &) = delete;

    // Points in global top-left screen coordinates, as events report them; an empty list hides the
    // trail.
    void show(const std::vector<Sorvik::MousePoint> &points);
    bool isVisible() const;

    // The points relative to the window covering `screens` (Qt's global coordinates are top-left
    // like the events', so only the origin moves).
    static std::vector<QPointF> toView(const std::vector<Sorvik::MousePoint> &points, const QRect &screens);

private:
    class TrailView;
    std::unique_ptr<TrailView> panel_;
};

} // namespace Tavrin
