/*
 * Computes window rectangles from display rectangles and keeps no state. A caller first finds a
 * display and its usable area, then lays the window out inside that area or carries it over from
 * another one; carrying over ends by fitting the result into the target. Because y grows upward,
 * frames at the top have the larger y.
 */
#include "Domvel/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace Domvel {

namespace {

double intersectionArea(const BottomLeftRect &a, const BottomLeftRect &b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Tested before multiplying, because two negative spans would give a positive area. Rectangles
    // that merely touch count as 0.
    if (width <= 0 || height <= 0)
        return 0;
    return width * height;
}

double centreDistance(const BottomLeftRect &a, const BottomLeftRect &b) {
    return std::hypot(a.midX() - b.midX(), a.midY() - b.midY());
}

} // namespace

BottomLeftRect WindowLayout::usableFrame(const BottomLeftRect &screen, const BottomLeftRect &visible,
                                         bool dockAutoHides, std::string_view dockPosition) {
    if (!dockAutoHides)
        return visible;
    // The menu bar stays excluded; only the Dock's own strip is given back.
    if (dockPosition == "left")
        return {screen.minX(), visible.y, visible.maxX() - screen.minX(), visible.height};
    if (dockPosition == "right")
        return {visible.x, visible.y, screen.maxX() - visible.minX(), visible.height};
    // The top edge stays and the bottom drops to the screen's edge: screen (0, 0, 1000, 800) with
    // visible (0, 70, 1000, 705) gives (0, 0, 1000, 775).
    return {visible.x, screen.minY(), visible.width, visible.maxY() - screen.minY()};
}

std::optional<std::size_t> WindowLayout::screenIndex(const BottomLeftRect &window,
                                                     std::span<const BottomLeftRect> screens) {
    if (screens.empty())
        return std::nullopt;
    std::size_t best = 0;
    for (std::size_t index = 1; index < screens.size(); ++index) {
        const double area = intersectionArea(window, screens[index]);
        const double bestArea = intersectionArea(window, screens[best]);
        // Equal overlap is settled by the nearer centre, which also places a window lying outside
        // every display, where all areas are 0. On a full tie the lower index stays.
        if (area > bestArea || (area == bestArea && centreDistance(window, screens[index]) <
                                                        centreDistance(window, screens[best])))
            best = index;
    }
    return best;
}

BottomLeftRect WindowLayout::frame(Action action, const BottomLeftRect &screen) {
    const double x = screen.x, y = screen.y, w = screen.width, h = screen.height;
    // Right- and top-aligned frames are placed by their far edge, so odd sizes leave no gap there.
    const double right = x + w - w / 2;
    const double top = y + h - h / 2;
    switch (action) {
    case Action::leftHalf:
        return {x, y, w / 2, h};
    case Action::rightHalf:
        return {right, y, w / 2, h};
    case Action::topHalf:
        return {x, top, w, h / 2};
    case Action::bottomHalf:
        return {x, y, w, h / 2};
    case Action::topLeft:
        return {x, top, w / 2, h / 2};
    case Action::topRight:
        return {right, top, w / 2, h / 2};
    case Action::bottomLeft:
        return {x, y, w / 2, h / 2};
    case Action::bottomRight:
        return {right, y, w / 2, h / 2};
    case Action::center: {
        // A screen of 1000 by 800 at the origin gives a 600 by 600 window at (200, 100).
        const double width = w * 3 / 5;
        const double height = h * 3 / 4;
        return {screen.midX() - width / 2, screen.midY() - height / 2, width, height};
    }
    // maximize relies on this branch; restoreLayout and the two display moves would also get the
    // whole screen.
    default:
        return screen;
    }
}

BottomLeftRect WindowLayout::move(const BottomLeftRect &frame, const BottomLeftRect &from,
                                  const BottomLeftRect &to) {
    // Guards the divisions below. The negated form also catches a NaN size, which a test for <= 0
    // would let through.
    if (!(from.width > 0 && from.height > 0))
        return fit(frame, to);
    // From a frame at x 0, width 1000, to one at x 2000, width 2000, a window at x 100, width 500,
    // lands at x 2200, width 1000.
    const BottomLeftRect scaled{
        to.minX() + (frame.minX() - from.minX()) / from.width * to.width,
        to.minY() + (frame.minY() - from.minY()) / from.height * to.height,
        frame.width / from.width * to.width,
        frame.height / from.height * to.height,
    };
    return fit(scaled, to);
}

BottomLeftRect WindowLayout::fit(const BottomLeftRect &frame, const BottomLeftRect &bounds) {
    const double width = std::min(frame.width, bounds.width);
    const double height = std::min(frame.height, bounds.height);
    // The size is capped first, so the right-hand limit cannot fall left of the bounds. Within 0
    // to 1000, a window 400 wide at 800 moves to 600, and one at -50 moves to 0.
    const double x = std::min(std::max(frame.minX(), bounds.minX()), bounds.maxX() - width);
    const double y = std::min(std::max(frame.minY(), bounds.minY()), bounds.maxY() - height);
    return {x, y, width, height};
}

} // namespace Domvel
