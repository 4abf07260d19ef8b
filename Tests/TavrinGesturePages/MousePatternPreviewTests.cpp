/*
 * Checks how a mouse pattern is turned into a small picture: first the geometry alone, then the
 * pixels, the accessible names and the popover of examples. `place` scales a path into a frame and
 * needs no widget, so its results also tell the drawing tests which pixels to probe. The drawing
 * tests render a preview to an image and compare colours with some tolerance.
 */
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Mouse/MouseGestureExamplesButton.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using Sorvik::MousePattern;
using Tavrin::MousePatternPreview;

namespace {

// The expected first and last points of a pattern once placed; the points between them are not
// compared.
struct Placement {
    MousePattern pattern;
    QPointF start;
    QPointF end;
};

// In the list row's 64 × 54 frame: the limiting axis keeps 8 points each side, the drawing is centred.
TEST(MousePatternPreview, PlacesEachPatternCentredWithItsStartWhereTheUserBegins) {
    // For `left` the width limits: 64 - 2 × 8 = 48, so x runs from 56 to 8 at mid-height 27. For
    // `downRight` the height does: 54 - 16 = 38, so the square starts at x = (64 - 38) / 2 = 13
    // and ends at 51.
    const std::vector<Placement> cases{
        {MousePattern::left, {56, 27}, {8, 27}},      {MousePattern::up, {32, 46}, {32, 8}},
        {MousePattern::downRight, {13, 8}, {51, 46}}, {MousePattern::v, {8, 15}, {56, 15}},
        {MousePattern::caret, {8, 39}, {56, 39}},     {MousePattern::l, {13, 8}, {51, 46}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern.title()));
        const auto placed = MousePatternPreview::place(c.pattern.preview(), QSizeF(64, 54));
        ASSERT_GE(placed.size(), 2u);
        EXPECT_NEAR(placed.front().x(), c.start.x(), 1e-9);
        EXPECT_NEAR(placed.front().y(), c.start.y(), 1e-9);
        EXPECT_NEAR(placed.back().x(), c.end.x(), 1e-9);
        EXPECT_NEAR(placed.back().y(), c.end.y(), 1e-9);
    }
    // No points in, no points out: an empty path has no extent to scale by.
    EXPECT_TRUE(MousePatternPreview::place({}, QSizeF(64, 54)).empty());
}

class PreviewPicture : public ::testing::Test {
protected:
    // The size is set before the grab, and ARGB32 keeps the alpha that the tests read.
    QImage draw(MousePatternPreview &preview, QSize size = {64, 54}) {
        preview.resize(size);
        return preview.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The image's pixel goes first, as only `a` has its alpha checked; a transparent pixel cannot
    // match.
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40 && a.alpha() > 200;
    }
};

TEST_F(PreviewPicture, DrawsThePinkStartOverTheAccentLineAndNothingElse) {
    MousePatternPreview preview(MousePattern::left);
    // The window hands its pages the user's accent through the palette.
    const QColor accent(0, 160, 0);
    QPalette palette = preview.palette();
    palette.setColor(QPalette::Highlight, accent);
    preview.setPalette(palette);
    const QImage image = draw(preview);
    // The line starts at this same point, so pink here means that the dot is painted over it.
    EXPECT_TRUE(near(image.pixelColor(56, 27), Tavrin::GesturePageKit::systemPink()));
    EXPECT_TRUE(near(image.pixelColor(32, 27), accent));
    // One pixel inside the line's end at x = 8.
    EXPECT_TRUE(near(image.pixelColor(9, 27), accent));
    // Off the path, and then in the margin, the picture stays transparent.
    EXPECT_EQ(image.pixelColor(32, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(2, 27).alpha(), 0);
}

TEST_F(PreviewPicture, ARecordedStrokeIsDrawnInsteadOfThePattern) {
    // A stroke drawn rightwards then up: the pattern "向左" must not show.
    std::vector<Sorvik::MousePoint> drawn;
    // Goes from (0, 100) to (100, 100), then up to (100, 0); y grows downwards, so up means a
    // falling y.
    for (int i = 0; i <= 50; ++i)
        drawn.push_back({double(i) * 2, 100});
    for (int i = 1; i <= 50; ++i)
        drawn.push_back({100, 100 - double(i) * 2});
    const auto stroke = Sorvik::MouseStroke::make(drawn, 28);
    ASSERT_TRUE(stroke);
    MousePatternPreview preview(MousePattern::left, stroke);
    const QImage image = draw(preview, {100, 90});
    const auto placed = MousePatternPreview::place(stroke->points(), QSizeF(100, 90));
    EXPECT_TRUE(near(image.pixelColor(placed.front().toPoint()), Tavrin::GesturePageKit::systemPink()));
    // The pattern `left` would run the other way in x and keep y level.
    EXPECT_LT(placed.front().x(), placed.back().x());
    EXPECT_GT(placed.front().y(), placed.back().y());
    EXPECT_EQ(preview.accessibleName(), QStringLiteral("已录制的鼠标轨迹，红点为起点"));
}

TEST_F(PreviewPicture, NamesThePatternForAccessibility) {
    MousePatternPreview preview(MousePattern::left);
    EXPECT_EQ(preview.accessibleName(), QStringLiteral("向左：←，红点为起点"));
    // The name must change along with the trigger, without the widget being made anew.
    preview.setTrigger(MousePattern::l, std::nullopt);
    EXPECT_EQ(preview.accessibleName(), QStringLiteral("L 形：↓ →，红点为起点"));
}

TEST_F(PreviewPicture, ExamplesPopoverDrawsTheSixteenPatternsInCatalogueOrder) {
    Tavrin::MouseGestureExamplesButton button;
    EXPECT_EQ(button.text(), QStringLiteral("内置轨迹示例"));
    EXPECT_FALSE(button.showing());
    button.click();
    ASSERT_TRUE(button.showing());
    const auto previews = button.popover()->findChildren<MousePatternPreview *>();
    ASSERT_EQ(previews.size(), 16);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(previews[int(i)]->pattern(), MousePattern::allCases()[i]);
        EXPECT_EQ(previews[int(i)]->size(), QSize(65, 45));
    }
    QStringList texts;
    // The labels come in layout order: title, hint, the pattern names, then the closing note.
    for (auto *label : button.popover()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_EQ(texts.mid(0, 2),
              (QStringList{"16 种内置轨迹示例", "从红点开始绘制；按住右键或中键，画完再松开。"}));
    EXPECT_EQ(texts.mid(2, 4), (QStringList{"向左", "向右", "向上", "向下"}));
    EXPECT_EQ(texts.last(), QStringLiteral("也可以录制自己的字母、曲线和折线；请一笔完成。"));
    // Closed directly and not through the button, which must still notice it.
    button.popover()->close();
    EXPECT_FALSE(button.showing());
}

} // namespace
