#include "Tavrin/Pointer/MouseGestureOverlay.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::MouseGestureOverlay;

// A second display left of the primary one puts the union's origin at negative x; event points
// are top-left like Qt's, so nothing is flipped, and a stroke across both stays one line.
TEST(MouseGestureOverlay, PointsAreRelativeToTheUnionOfTheScreens) {
    const QRect screens(-1280, -100, 1280 + 1440, 1000);
    EXPECT_EQ(MouseGestureOverlay::toView({{-10, 50}, {10, 50}, {10, 850}}, screens),
              (std::vector<QPointF>{{1270, 150}, {1290, 150}, {1290, 950}}));
}

// The unit tests run without a GUI application: nothing is drawn and nothing fails.
TEST(MouseGestureOverlay, WithoutAGuiApplicationNothingIsShown) {
    MouseGestureOverlay overlay;
    overlay.show({{1, 1}, {50, 50}});
    EXPECT_FALSE(overlay.isVisible());
    overlay.show({});
    EXPECT_FALSE(overlay.isVisible());
}

} // namespace
