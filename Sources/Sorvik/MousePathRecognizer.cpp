#include "Sorvik/MousePathRecognizer.h"

#include "Sorvik/MouseStroke.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace Sorvik {

namespace {

double distanceToSegment(MousePoint p, MousePoint a, MousePoint b) {
    const double abX = b.x - a.x;
    const double abY = b.y - a.y;
    const double lengthSquared = abX * abX + abY * abY;
    double t = 0;
    if (lengthSquared > 0) {
        t = ((p.x - a.x) * abX + (p.y - a.y) * abY) / lengthSquared;
        if (t >= 1)
            t = 1;
        else if (t < 0)
            t = 0;
    }
    return p.distanceTo({a.x + t * abX, a.y + t * abY});
}

} // namespace

MouseDirection MousePathRecognizer::direction(double angle) {
    // std::round rounds halves away from zero; k runs from -4 to 4, and both ends are "left".
    const auto k = static_cast<int>(std::round(angle / (std::numbers::pi / 4)));
    return MouseDirection::sector(k + 8);
}

// Ramer–Douglas–Peucker over index ranges with an explicit stack: a slowly tightening spiral splits
// off one point per level, and copying sub-lists or recursing would then cost quadratic memory or
// thousands of frames.
std::vector<MousePoint> MousePathRecognizer::simplify(std::span<const MousePoint> points, double tolerance) {
    const std::size_t count = points.size();
    if (count < 3)
        return {points.begin(), points.end()};
    std::vector<bool> kept(count, false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, count - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        double farthest = -1;
        std::size_t split = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = distanceToSegment(points[i], points[first], points[last]);
            if (d > farthest) { // the first of equal distances wins
                farthest = d;
                split = i;
            }
        }
        if (farthest > tolerance) {
            kept[split] = true;
            ranges.emplace_back(first, split);
            ranges.emplace_back(split, last);
        }
    }
    std::vector<MousePoint> result;
    for (std::size_t i = 0; i < count; ++i)
        if (kept[i])
            result.push_back(points[i]);
    return result;
}

std::optional<MousePattern> MousePathRecognizer::recognize(std::span<const MousePoint> points,
                                                           double minimumDistance) {
    if (!MouseStroke::isDrawn(points, minimumDistance))
        return std::nullopt;
    const auto simplified = simplify(points, tolerance);
    std::optional<MouseDirection> last;
    std::string text;
    for (std::size_t i = 1; i < simplified.size(); ++i) {
        const double dx = simplified[i].x - simplified[i - 1].x;
        const double dy = simplified[i].y - simplified[i - 1].y;
        if (std::hypot(dx, dy) < minimumSegmentLength)
            continue; // a short segment neither counts nor breaks a run
        const auto next = direction(std::atan2(dy, dx));
        if (last && *last == next)
            continue;
        if (last)
            text += ',';
        text += next.name();
        last = next;
    }
    return MousePattern::fromRawValue(text);
}

} // namespace Sorvik
