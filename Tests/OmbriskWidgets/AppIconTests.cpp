/*
 * Checks the program's icon and its recolouring by rendering to a QImage and reading pixels back.
 * For icons, the opaque bounds are measured against the grid and a tile pixel's hue is compared
 * with the palette's. The recolouring tests pass one-colour images through replacingDominantHue,
 * so a single pixel tells the result.
 */
#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Ombrisk/Widgets/NativeIconRecoloring.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeDockIconAudit;
using Ombrisk::NativeIconRecoloring;
using Bounds = NativeDockIconAudit::Bounds;

QImage render(const QIcon &icon, int side = 1024) {
    return Ombrisk::NativeAppIcon::render(icon, side);
}

TEST(NativeAppIcon, CentresTheArtworkWithItsLongerSideSpanning824Points) {
    const QIcon icon = Ombrisk::NativeAppIcon::image(
        QRectF(0, 0, 200, 100), [](QPainter &painter) { painter.fillRect(QRectF(0, 0, 200, 100), Qt::red); });
    // The longer side scales by 824 / 200 = 4.12, giving 824 x 412. The margins are (1024 - 824) /
    // 2 = 100 and (1024 - 412) / 2 = 306; the far edges are inclusive, so 100 + 824 - 1 = 923 and
    // 306 + 412 - 1 = 717.
    EXPECT_EQ(NativeDockIconAudit::opaqueBounds(render(icon)), (Bounds{100, 306, 923, 717}));
    // Drawn anew at every size, not scaled from one bitmap.
    EXPECT_EQ(NativeDockIconAudit::opaqueBounds(render(icon, 2048)).minX, 200);
    EXPECT_TRUE(Ombrisk::NativeAppIcon::image(QRectF(), [](QPainter &) {}).isNull());
}

TEST(NativeAppIcon, TheProgramsIconKeepsTheGridMarginAndTakesEachPalettesHue) {
    for (const auto palette : NativeAccentPalette::allCases()) {
        SCOPED_TRACE(std::string(palette.rawValue()));
        const QImage image = render(Ombrisk::NativeAppIconArtwork::icon(palette));
        EXPECT_NO_THROW(NativeDockIconAudit::checkBounds(NativeDockIconAudit::opaqueBounds(image)));
        // The tile's colour just inside its top edge, clear of the key and the pointer.
        const QColor tile = image.pixelColor(512, 140);
        const QColor accent =
            QColor::fromRgbF(palette.color().red, palette.color().green, palette.color().blue);
        // Hue is a circle from 0 to 1, so the shorter way round counts: 0.99 and 0.01 are 0.98
        // apart directly but 0.02 across the top.
        const double distance = std::abs(tile.hsvHueF() - accent.hsvHueF());
        EXPECT_LT(std::min(distance, 1 - distance), 0.03) << tile.name().toStdString();
    }
}

QImage filled(const QColor &color) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

double hueAfter(const QColor &pixel, double baseHue, const QColor &target) {
    return NativeIconRecoloring::replacingDominantHue(filled(pixel), baseHue, target, 4)
        .pixelColor(1, 1)
        .hsvHueF();
}

TEST(NativeIconRecoloring, KeepsTransparentGreyAndFarPixelsAsDrawn) {
    const QColor target = QColor::fromHsvF(0.6, 0.8, 0.8);
    // The base hue below is 0.05; 0.3 and 0.8 both lie 0.25 from it, the latter across the wrap.
    const struct {
        const char *name;
        QColor pixel;
    } kept[] = {
        {"nearly transparent", QColor::fromHsvF(0.05, 0.9, 0.9, 2 / 255.0)},
        {"greyish", QColor::fromHsvF(0.05, 0.17, 0.9)},
        {"a quarter away", QColor::fromHsvF(0.3, 0.9, 0.9)},
        {"a quarter away the other way round", QColor::fromHsvF(0.8, 0.9, 0.9)},
    };
    for (const auto &c : kept) {
        SCOPED_TRACE(c.name);
        const QImage out = NativeIconRecoloring::replacingDominantHue(filled(c.pixel), 0.05, target, 4);
        // The source goes through the output's format first, because a format change alone can
        // round a faint pixel's colour.
        EXPECT_EQ(out.pixelColor(1, 1).rgba(),
                  filled(c.pixel).convertToFormat(out.format()).pixelColor(1, 1).rgba());
    }
}

TEST(NativeIconRecoloring, MovesTheDominantHueKeepingPartOfItsSpread) {
    const QColor target = QColor::fromHsvF(0.6, 0.8, 0.8);
    // Of the offset from the base hue, 0.18 survives around the target: 0.6 + 0.18 * 0.1 = 0.618.
    // In the last case 0.05 lies 0.1 above 0.95 once wrapped.
    const struct {
        const char *name;
        double pixelHue, baseHue, expected;
    } cases[] = {
        {"at the base hue", 0.3, 0.3, 0.6},
        {"0.1 above it", 0.4, 0.3, 0.618},
        {"0.1 below it", 0.2, 0.3, 0.582},
        {"across the top of the circle", 0.05, 0.95, 0.618},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(hueAfter(QColor::fromHsvF(c.pixelHue, 0.9, 0.9), c.baseHue, target), c.expected, 0.004);
    }
}

TEST(NativeIconRecoloring, GivesTheImageItselfWhenItCannotWork) {
    const QImage image = filled(Qt::red);
    // Equal cache keys mean that the result shares the source's data and isn't a copy that merely
    // looks the same.
    EXPECT_EQ(NativeIconRecoloring::replacingDominantHue(image, 0, Qt::blue, 0).cacheKey(), image.cacheKey());
    EXPECT_EQ(NativeIconRecoloring::replacingDominantHue(image, 0, QColor(), 4).cacheKey(), image.cacheKey());
    EXPECT_EQ(
        NativeIconRecoloring::replacingDominantHue(image, 0, Qt::blue, NativeIconRecoloring::maximumSize + 1)
            .cacheKey(),
        image.cacheKey());
    EXPECT_TRUE(NativeIconRecoloring::replacingDominantHue(QImage(), 0, Qt::blue, 4).isNull());
    // The last argument sets the output's side, so a 4 x 4 source comes out as 8 x 8.
    EXPECT_EQ(NativeIconRecoloring::replacingDominantHue(image, 0, Qt::blue, 8).size(), QSize(8, 8));
}

} // namespace
