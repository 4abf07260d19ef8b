#include "Ombrisk/Widgets/ColorContrast.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

// The measure against pairs whose ratio is known, either way round: the extremes, one colour with
// itself, and the mid grey that stands at the usual least for text on white.
TEST(ColorContrast, GivesTheKnownRatiosOfKnownPairs) {
    struct Pair {
        QColor a, b;
        double ratio, within;
    };
    for (const Pair &pair : {Pair{Qt::white, Qt::black, 21, 1e-9}, Pair{Qt::black, Qt::white, 21, 1e-9},
                             Pair{QColor(0x76, 0x76, 0x76), Qt::white, 4.54, 0.01},
                             Pair{QColor(0x77, 0x77, 0x77), Qt::white, 4.48, 0.01},
                             Pair{QColor(0x95, 0x95, 0x95), Qt::black, 7.01, 0.01},
                             Pair{QColor(0x20, 0x6B, 0xAE), QColor(0x20, 0x6B, 0xAE), 1, 1e-9}}) {
        SCOPED_TRACE(pair.a.name().toStdString() + " on " + pair.b.name().toStdString());
        EXPECT_NEAR(Ombrisk::contrast(pair.a, pair.b), pair.ratio, pair.within);
    }
}

// The shade it answers reaches the ratio asked for, toward white on dark grounds and toward black
// on light ones, and an ink that already stands out is kept as it is.
TEST(ColorContrast, ReadableMovesAnInkOnlyAsFarAsItMust) {
    const QColor accent(0x20, 0x6B, 0xAE);
    EXPECT_EQ(Ombrisk::readable(Qt::black, {Qt::white}, 4.5), QColor(Qt::black));
    const QColor onDark = Ombrisk::readable(accent, {QColor(0x32, 0x32, 0x32)}, 4.5);
    EXPECT_GE(Ombrisk::contrast(onDark, QColor(0x32, 0x32, 0x32)), 4.5);
    EXPECT_GT(onDark.lightness(), accent.lightness());
    const QColor onItself = Ombrisk::readable(accent, {accent}, 3);
    EXPECT_GE(Ombrisk::contrast(onItself, accent), 3);
}

} // namespace
