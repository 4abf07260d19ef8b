/*
 * Checks the normalised form of a drawn stroke: 64 points evenly spaced along the path, scaled
 * into the unit square. `make` builds that form from raw points and refuses what is no stroke,
 * while the constructor and `fromJson` take points as they are, which is why `isValid` is tested
 * separately. Distances compare two strokes point by point and are infinite when either is
 * invalid. Several tests build their points by hand so that they don't rely on the resampling.
 */
#include "Sorvik/MouseStroke.h"

#include "Sorvik/MousePattern.h"
#include "StrokeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Sorvik;
using SorvikTests::polyline;

namespace {

// A refused stroke is reported but doesn't end the test; the caller then gets an empty stroke
// instead of reading an optional that holds nothing.
MouseStroke made(const std::vector<MousePoint> &points, double minimumDistance = 28) {
    auto stroke = MouseStroke::make(points, minimumDistance);
    EXPECT_TRUE(stroke.has_value());
    return stroke.value_or(MouseStroke());
}

// The spacing is 1/63, since 64 points have 63 gaps, and the line runs from exactly 0 to exactly
// 1.
std::vector<MousePoint> horizontalUnitLine() {
    std::vector<MousePoint> points;
    for (int k = 0; k < 64; ++k)
        points.push_back({k / 63.0, 0});
    return points;
}

} // namespace

TEST(MouseStroke, TwoPointsResampleEvenlyWithTheExactEnds) {
    const auto stroke = made({{0, 0}, {100, 0}});
    ASSERT_EQ(stroke.points().size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(stroke.points()[k].x, k / 63.0, 1e-12) << k;
        EXPECT_EQ(stroke.points()[k].y, 0) << k;
    }
    // Points in between may carry rounding errors, but the first and last must be exactly the
    // drawn ends.
    EXPECT_EQ(stroke.points().front(), (MousePoint{0, 0}));
    EXPECT_EQ(stroke.points().back(), (MousePoint{1, 0}));
    EXPECT_TRUE(stroke.isValid());
}

TEST(MouseStroke, ResamplesByDistanceAlongThePathAndAnchorsAtTheTopLeft) {
    // An L of two legs of 100: the 64 points are spaced by 200/63 along the path, not per corner,
    // and the shape is scaled by its larger extent (100) without centring.
    const auto stroke = made({{300, 500}, {300, 600}, {400, 600}});
    const double step = 200.0 / 63;
    // The step is about 3.17, so point 31 lies at 98.4 on the first leg and point 32 at 101.6 on
    // the second: the corner itself is not sampled. The last point is left to the exact check
    // after the loop.
    for (int k = 0; k < 63; ++k) {
        const double along = k * step;
        const MousePoint expected =
            along <= 100 ? MousePoint{0, along / 100} : MousePoint{(along - 100) / 100, 1};
        EXPECT_NEAR(stroke.points()[k].x, expected.x, 1e-12) << k;
        EXPECT_NEAR(stroke.points()[k].y, expected.y, 1e-12) << k;
    }
    EXPECT_EQ(stroke.points().back(), (MousePoint{1, 1}));

    // A flat stroke keeps its aspect ratio and touches the top edge: y spans 0…0.5, not 0.25…0.75.
    const auto flat = made({{300, 500}, {400, 450}});
    // The stroke is 100 wide and 50 high, and both are divided by 100. Its start is the lower end,
    // 50 below the top, hence y = 0.5.
    EXPECT_EQ(flat.points().front(), (MousePoint{0, 0.5}));
    EXPECT_EQ(flat.points().back(), (MousePoint{1, 0}));

    // The width is zero here, so the scale must come from the height alone; dividing by the width
    // would give no usable x.
    const auto vertical = made({{50, 0}, {50, 300}});
    for (const auto &p : vertical.points())
        EXPECT_EQ(p.x, 0);
    EXPECT_EQ(vertical.points().front().y, 0);
    EXPECT_EQ(vertical.points().back().y, 1);
}

TEST(MouseStroke, RepeatedPointsChangeNothing) {
    // Repeats add segments of no length, which must neither shift the samples nor cause a division
    // by zero. The comparison is exact.
    EXPECT_EQ(made({{0, 0}, {0, 0}, {50, 0}, {50, 0}, {100, 0}, {100, 0}}),
              made({{0, 0}, {50, 0}, {100, 0}}));
}

TEST(MouseStroke, RefusesWhatIsNoStroke) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {28, 0}}, 28))
        << "the start distance reached exactly";
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {100, 0}}, 150));
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}}, 28));
    EXPECT_FALSE(MouseStroke::make(polyline({{0, 0}, {2048, 0}}, 1), 28)) << "2049 points";
    EXPECT_TRUE(MouseStroke::make(polyline({{0, 0}, {2047, 0}}, 1), 28)) << "2048 points";
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {nan, 0}, {100, 0}}, 28));
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {100, 0}}, 0));
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {100, 0}}, inf));
    // Each coordinate is finite, but the second segment is 2e308 long, beyond the largest double
    // of about 1.8e308. Checking the coordinates alone would let this through.
    EXPECT_FALSE(MouseStroke::make(std::vector<MousePoint>{{0, 0}, {1e308, 0}, {-1e308, 0}}, 28))
        << "a path too long to measure";
}

TEST(MouseStroke, Validity) {
    auto points = horizontalUnitLine();
    EXPECT_TRUE(MouseStroke(points).isValid());

    // Every change is made to a fresh copy of the valid line, so a failure comes from that one
    // change and not from an earlier one.
    const auto with = [&](auto change) {
        auto copy = points;
        change(copy);
        return MouseStroke(copy).isValid();
    };
    EXPECT_FALSE(with([](auto &p) { p.pop_back(); })) << "63 points";
    EXPECT_FALSE(with([](auto &p) { p.push_back({1, 0}); })) << "65 points";
    EXPECT_FALSE(with([](auto &p) { p[5].y = 1.0001; }));
    EXPECT_FALSE(with([](auto &p) { p[5].x = -0.0001; }));
    EXPECT_FALSE(with([](auto &p) { p[5].x = std::numeric_limits<double>::quiet_NaN(); }));
    EXPECT_FALSE(with([](auto &p) { p.assign(64, {0, 0}); })) << "no length";
    // 63 gaps of 1/126 add up to 0.5, so the length has to be greater than 0.5, not equal to it.
    EXPECT_FALSE(with([](auto &p) {
        for (int k = 0; k < 64; ++k)
            p[k] = {k / 63.0 / 2, 0};
    })) << "length exactly 0.5";
    EXPECT_TRUE(with([](auto &p) { p[5].y = 1; })) << "the edges belong to the square";
    EXPECT_FALSE(MouseStroke().isValid());
}

TEST(MouseStroke, DistanceIsTheMeanOfCorrespondingPoints) {
    const MouseStroke line(horizontalUnitLine());
    EXPECT_EQ(line.distance(line), 0);

    auto shifted = horizontalUnitLine();
    for (auto &p : shifted)
        p.y = 0.1;
    EXPECT_NEAR(line.distance(MouseStroke(shifted)), 0.1, 1e-15);

    // One point moved by 0.64 moves the mean by 0.01: a mean, not a maximum and not a sum.
    auto bent = horizontalUnitLine();
    bent[20].y = 0.64;
    EXPECT_NEAR(line.distance(MouseStroke(bent)), 0.01, 1e-15);
    EXPECT_EQ(line.distance(MouseStroke(bent)), MouseStroke(bent).distance(line));

    // Previews are one unit long, so the usual start distance of 28 would refuse them.
    const auto right = made(MousePattern(MousePattern::right).preview(), 0.1);
    const auto up = made(MousePattern(MousePattern::up).preview(), 0.1);
    // Normalised, one runs along the top edge and the other up the left edge, so corresponding
    // points are at least about 0.7 apart.
    EXPECT_GT(right.distance(up), 0.08);

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(line.distance(MouseStroke()), inf);
    // The count of 64 is right, but all points coincide, so the stroke has no length and is
    // invalid.
    EXPECT_EQ(MouseStroke(std::vector<MousePoint>(64)).distance(line), inf);

    // The mean is 0.64 / 64 = 0.01, so the limit itself still counts as within.
    EXPECT_EQ(line.distanceIfWithin(MouseStroke(bent), 0.01), line.distance(MouseStroke(bent)));
    EXPECT_FALSE(line.distanceIfWithin(MouseStroke(shifted), 0.09));
    EXPECT_FALSE(line.distanceIfWithin(MouseStroke(), 1));
}

TEST(MouseStroke, JsonKeepsEveryDoubleExactly) {
    // The uneven centre and radius give coordinates with no short decimal form, so writing too few
    // digits would break the equality below.
    const auto stroke = made(SorvikTests::circle({333.3, 101.7}, 77.7));
    const auto text = Base::Json::write(stroke.toJson());
    const auto value = Base::Json::parse(text);
    EXPECT_EQ(MouseStroke::fromJson(Base::Json::Reader(value)), stroke);
}

TEST(MouseStroke, JsonAcceptsAnyPointsButOnlyPairsOfNumbers) {
    const auto read = [](const char *text) {
        const auto value = Base::Json::parse(text);
        return MouseStroke::fromJson(Base::Json::Reader(value));
    };
    const auto few = read(R"({"points": [[0, 1], [2.5, -3]]})");
    EXPECT_EQ(few.points(), (std::vector<MousePoint>{{0, 1}, {2.5, -3}}));
    // Reading checks the form of the JSON only. Two points, partly outside the unit square, are
    // read without an error, so whoever loads a stroke has to ask `isValid` before relying on it.
    EXPECT_FALSE(few.isValid());
    EXPECT_TRUE(read(R"({"points": []})").points().empty());
    EXPECT_THROW(read(R"({"points": [[0, 1, 2]]})"), Base::Json::DecodeError);
    EXPECT_THROW(read(R"({"points": [[0]]})"), Base::Json::DecodeError);
    EXPECT_THROW(read(R"({"points": [[0, "1"]]})"), Base::Json::DecodeError);
    EXPECT_THROW(read(R"({"points": [{"x": 0, "y": 1}]})"), Base::Json::DecodeError);
    EXPECT_THROW(read(R"({"points": null})"), Base::Json::DecodeError);
    EXPECT_THROW(read(R"({})"), Base::Json::DecodeError);
}
