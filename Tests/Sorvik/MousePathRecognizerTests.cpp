/*
 * Checks how a drawn path is reduced to one of the named patterns, or to none. The tests begin
 * with each pattern drawn from its own preview, go on to a table of strokes placed on and just
 * beside the limits, then check how a single angle becomes a direction, and end with a path that
 * is costly to simplify. `recognised` gives the raw value of the pattern or "none", so each
 * expectation is one short string such as "R,D".
 */
#include "Sorvik/MousePathRecognizer.h"

#include "StrokeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using namespace Sorvik;
using SorvikTests::polyline;

namespace {

std::string recognised(const std::vector<MousePoint> &points, double minimumDistance = 28) {
    const auto pattern = MousePathRecognizer::recognize(points, minimumDistance);
    return pattern ? std::string(pattern->rawValue()) : "none";
}

} // namespace

TEST(MousePathRecognizer, EveryPatternDrawnAsItsPreviewIsRecognised) {
    for (const auto pattern : MousePattern::allCases()) {
        std::vector<MousePoint> corners;
        // Previews use steps of one unit, so scaling by 100 makes every leg far longer than the
        // start distance of 28. The offset of 500 only moves the shape.
        for (const auto p : pattern.preview())
            corners.push_back({500 + 100 * p.x, 500 + 100 * p.y});
        EXPECT_EQ(recognised(polyline(corners)), pattern.rawValue());
    }
}

TEST(MousePathRecognizer, StrokesAndNearMisses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<MousePoint> points;
        double minimumDistance;
        std::string expected;
    };
    std::vector<MousePoint> tooMany = polyline({{0, 0}, {2048, 0}}, 1);
    // The line of 2048 units in steps of 1 has 2048 + 1 points, one more than allowed. If the
    // fixture gave another count, the two cases about the limit would no longer sit on either side
    // of it.
    ASSERT_EQ(tooMany.size(), 2049u);
    std::vector<MousePoint> mostAllowed(tooMany.begin(), tooMany.end() - 1);
    std::vector<MousePoint> wandering;
    for (int x = 0; x <= 200; x += 4)
        wandering.push_back({static_cast<double>(x), (x / 4) % 2 == 0 ? 8.0 : -8.0});
    // Both ends would otherwise be at 8, which would put the chord at y = 8 and the lower points
    // 16 away from it. With the ends at 0 each point between them is exactly 8 off.
    wandering.back().y = 0;
    wandering.front().y = 0;

    // The two peak strokes end 24 from their start, so they use a start distance of 20. Past the
    // tolerance of 8 their legs are about 14.4 long, more than the 12 a leg needs, and slope by
    // about 34°, which is nearer to a diagonal than to "R". For the equally far corners, a split
    // at (30, 30) leaves (45, 30) only about 5.9 off the second leg, so it is flattened and two
    // legs remain.
    const Case cases[] = {
        {"two points", {{0, 0}, {100, 0}}, 28, "R"},
        {"right then down", polyline({{0, 0}, {100, 0}, {100, 100}}), 28, "R,D"},
        {"down then right", polyline({{0, 0}, {0, 100}, {100, 100}}), 28, "D,R"},
        {"a v", polyline({{0, 0}, {50, 50}, {100, 0}}), 28, "DR,UR"},
        {"96 points left in steps of 8", polyline({{0, 0}, {-96, 0}}, 8), 28, "L"},
        {"wandering 8 points off the line is straight", wandering, 28, "R"},
        // The middle point lies exactly on the tolerance, so the peak is flattened; just past it
        // the two legs are long enough to read as a v.
        {"peak at the tolerance", {{0, 0}, {12, 8}, {24, 0}}, 20, "R"},
        {"peak past the tolerance", {{0, 0}, {12, 8.001}, {24, 0}}, 20, "DR,UR"},
        // Both corners are 30 from the chord; splitting at the first leaves a v, at the second three legs.
        {"equally far corners: the first one splits", {{0, 0}, {30, 30}, {45, 30}, {100, 0}}, 28, "DR,UR"},
        {"last leg of exactly 12 counts", {{0, 0}, {100, 0}, {100, 12}}, 28, "R,D"},
        {"last leg just under 12 is skipped", {{0, 0}, {100, 0}, {100, 11.99}}, 28, "R"},
        // The hook survives simplification but is too short to count, so the two right legs merge.
        {"10-point hook between two right legs", {{0, 0}, {100, 0}, {100, 10}, {200, 30}}, 28, "R"},
        {"12-point hook between two right legs", {{0, 0}, {100, 0}, {100, 12}, {200, 32}}, 28, "none"},
        {"three long legs", polyline({{0, 0}, {100, 0}, {100, 100}, {200, 100}}), 28, "none"},
        {"a pair that is no pattern", polyline({{0, 0}, {100, 0}, {0, 0}}), 28, "none"},
        {"exactly left with +0 (atan2 gives pi)", {{100, 0.0}, {0, 0.0}}, 28, "L"},
        {"exactly left with -0 (atan2 gives -pi)", {{100, 0.0}, {0, -0.0}}, 28, "L"},
        {"reaching the start distance exactly", {{0, 0}, {28, 0}}, 28, "R"},
        {"never leaving the start distance", {{0, 0}, {100, 0}}, 150, "none"},
        {"2048 points", mostAllowed, 28, "R"},
        {"2049 points", tooMany, 28, "none"},
        {"a single point", {{0, 0}}, 28, "none"},
        {"a coordinate that is not a number", {{0, 0}, {50, nan}, {100, 0}}, 28, "none"},
        {"an infinite coordinate", {{0, 0}, {std::numeric_limits<double>::infinity(), 0}}, 28, "none"},
        {"start distance 0", {{0, 0}, {100, 0}}, 0, "none"},
        {"start distance not a number", {{0, 0}, {100, 0}}, nan, "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recognised(c.points, c.minimumDistance), c.expected) << c.what;
}

TEST(MousePathRecognizer, HalfSectorsRoundAwayFromZero) {
    // Exact multiples of pi/8 divide to exact halves; rounding half up would turn -22.5° into "R".
    const double pi = std::numbers::pi;
    // A sector is pi/4 wide, and y grows downwards, so positive angles point down. pi/8 is 0.5
    // sectors and goes to 1, "DR", while -pi/8 goes to -1, "UR". Both 7 * pi/8 and -7 * pi/8 end
    // up at 4 sectors from zero, one on each side, and both must give "L".
    const struct {
        double angle;
        const char *direction;
    } cases[] = {
        {0, "R"},           {pi / 8, "DR"},      {-pi / 8, "UR"},   {pi / 8 - 1e-12, "R"},
        {3 * pi / 8, "D"},  {-3 * pi / 8, "U"},  {pi / 2, "D"},     {-pi / 2, "U"},
        {pi, "L"},          {-pi, "L"},          {7 * pi / 8, "L"}, {-7 * pi / 8, "L"},
        {5 * pi / 8, "DL"}, {-5 * pi / 8, "UL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MousePathRecognizer::direction(c.angle).name(), c.direction) << c.angle;
}

TEST(MousePathRecognizer, TighteningSpiralOfTheMostPointsFinishes) {
    // Each simplification step splits off a single point here: the worst case of the simplifier.
    std::vector<MousePoint> spiral;
    // 2048 is the largest count that is still accepted; one more point would be refused before any
    // simplification. The angle runs through about 16 turns while the radius shrinks from 400 to
    // about 0.2, never reaching zero.
    for (int i = 0; i < 2048; ++i) {
        const double angle = i * 0.05;
        const double radius = 400.0 * (2048 - i) / 2048;
        spiral.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    EXPECT_EQ(recognised(spiral), "none");
}
