/*
 * Checks how touches on the trackpad reach the recognition page. Frames of touches go into the
 * dispatch with rising times, pass through the store to the page, and are read back from its
 * canvas, labels and rendered pixels. An empty frame stands for lifted fingers, and the page has
 * to be selected in the store before frames are fed.
 */
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Settings/Trackpad/TouchCanvas.h"
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"
#include "Tavrin/Trackpad/Store.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using Tavrin::Store;
using Tavrin::TouchCanvas;
using Trelkit::Touch;

namespace {

// The expected points follow from a 22-pixel inset: for (0.25, 0.75), x = 22 + 0.25 × 556 = 161
// and y = 22 + (1 - 0.75) × 256 = 86.
TEST(TouchCanvas, FlipsTheTrackpadsUpwardYOntoTheScreen) {
    const QSizeF size(600, 300);
    const struct {
        Touch touch;
        QPointF centre;
    } cases[]{
        {{1, 0, 0}, {22, 278}}, // bottom left of the inset area
        {{2, 1, 1}, {578, 22}}, // top right
        {{3, 0.5, 0.5}, {300, 150}},
        {{4, 0.25, 0.75}, {161, 86}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.touch.id);
        EXPECT_EQ(TouchCanvas::markerCentre(c.touch, size), c.centre);
    }
}

class RecognitionPage : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    Tavrin::TrackpadDispatch dispatch{desktop, {}};
    Store store{desktop, dispatch, {}};
    double time = 20;

    // Time moves on by a thirtieth of a second per frame, so no two frames share a timestamp.
    void feed(std::vector<Touch> touches) {
        dispatch.receive(1, touches, time);
        time += 1.0 / 30;
    }
    // Ids start at 1 and positions depend on the index alone, so going from three fingers to four
    // adds one and leaves the others resting.
    static std::vector<Touch> fingers(int count) {
        std::vector<Touch> touches;
        for (int i = 0; i < count; ++i)
            touches.push_back({i + 1, 0.3 + 0.1 * i, 0.5});
        return touches;
    }
};

TEST_F(RecognitionPage, DrawsTheRestingFingersLiveAndThePlaceholderWithoutThem) {
    store.setPage(Store::recognitionPage);
    Tavrin::TrackpadRecognition page(store);
    page.resize(700, 520);
    // A fixed highlight colour makes the marker's pixels independent of the platform's palette.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 160, 0));
    page.setPalette(palette);
    auto &canvas = page.canvas();
    auto placeholder = [&] {
        // `isVisibleTo` answers for a page that is never shown, where `isVisible` would be false.
        for (auto *label : canvas.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("将三至五根手指放在触控板上"))
                return label->isVisibleTo(&canvas);
        return false;
    };
    EXPECT_TRUE(placeholder());
    EXPECT_EQ(canvas.property(Platform::AccessibilityProperties::value).toInt(), 0);

    feed(fingers(3));
    EXPECT_EQ(canvas.touches().size(), 3u);
    EXPECT_FALSE(placeholder());
    EXPECT_EQ(canvas.property(Platform::AccessibilityProperties::value).toInt(), 3);
    const QImage image = canvas.grab().toImage();
    const QPointF first = TouchCanvas::markerCentre(canvas.touches().front(), QSizeF(canvas.size()));
    EXPECT_EQ(image.pixelColor(first.toPoint()), QColor(0, 160, 0));
    // Off the centre the tint is weaker: more green than red rules out grey, and green below 250
    // rules out white.
    const QColor halo = image.pixelColor((first + QPointF(0, 16)).toPoint());
    EXPECT_GT(halo.green(), halo.red());
    EXPECT_LT(halo.green(), 250);

    feed(fingers(4));
    EXPECT_EQ(canvas.touches().size(), 4u);
    feed({});
    EXPECT_TRUE(canvas.touches().empty());
    EXPECT_TRUE(placeholder());
}

TEST_F(RecognitionPage, ShowsTheRecognisedGestureAndThatNothingRan) {
    store.setPage(Store::recognitionPage);
    Tavrin::TrackpadRecognition page(store);
    EXPECT_EQ(page.lastGesture().text(), QStringLiteral("在触控板上试一个手势"));
    EXPECT_EQ(page.feedback().text(), QStringLiteral("识别到的手势会显示在这里"));
    // The three fingers move from 0.3, 0.4, 0.5 to 0.6, 0.7, 0.8, staying on the pad; the lift
    // ends the swipe.
    auto moved = fingers(3);
    for (auto &t : moved)
        t.x += 0.3;
    feed(fingers(3));
    feed(moved);
    feed({});
    EXPECT_EQ(page.lastGesture().text(), QStringLiteral("三指右滑"));
    EXPECT_EQ(page.feedback().text(), QStringLiteral("识别成功 · 预览时不执行动作"));
}

} // namespace
