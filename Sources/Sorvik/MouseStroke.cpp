#include "Sorvik/MouseStroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Sorvik {

namespace {

bool isFinite(MousePoint point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Evenly spaced along the path: the first point, the points at s, 2s, … 62s, and the last point,
// where s is a 63rd of the length. Rounding may leave fewer interpolated points; copies of the last
// point then fill up to 64.
std::vector<MousePoint> resample(std::span<const MousePoint> points, double length) {
    constexpr std::size_t interpolatedEnd = MouseStroke::pointCount - 1;
    const double step = length / static_cast<double>(interpolatedEnd);
    std::vector<MousePoint> result;
    result.reserve(MouseStroke::pointCount);
    result.push_back(points.front());
    double walked = 0;
    double target = step;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const MousePoint p = points[i - 1];
        const MousePoint q = points[i];
        const double d = p.distanceTo(q);
        if (d == 0)
            continue;
        while (target <= walked + d && result.size() < interpolatedEnd) {
            result.push_back(
                {p.x + (q.x - p.x) * (target - walked) / d, p.y + (q.y - p.y) * (target - walked) / d});
            target += step;
        }
        walked += d;
    }
    result.resize(MouseStroke::pointCount, points.back());
    return result;
}

// Scales into the unit square against its left and top edges, keeping the aspect ratio; false when
// the points have no extent.
bool normalise(std::vector<MousePoint> &points) {
    double minX = points.front().x, maxX = minX;
    double minY = points.front().y, maxY = minY;
    for (const auto &p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double size = std::max(maxX - minX, maxY - minY);
    if (!std::isfinite(size) || !(size > 0))
        return false;
    for (auto &p : points)
        p = {(p.x - minX) / size, (p.y - minY) / size};
    return true;
}

} // namespace

MouseStroke::MouseStroke(std::vector<MousePoint> points) : points_(std::move(points)) {
    valid_ = points_.size() == pointCount &&
             std::all_of(
                 points_.begin(), points_.end(),
                 [](MousePoint p) { return isFinite(p) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; }) &&
             pathLength(points_) > 0.5;
    if (valid_) {
        for (const auto &p : points_)
            centroid_ = {centroid_.x + p.x, centroid_.y + p.y};
        centroid_ = {centroid_.x / pointCount, centroid_.y / pointCount};
    }
}

bool MouseStroke::isDrawn(std::span<const MousePoint> points, double minimumDistance) {
    if (points.size() < 2 || points.size() > maximumInputPoints)
        return false;
    if (!std::isfinite(minimumDistance) || !(minimumDistance > 0))
        return false;
    if (!std::all_of(points.begin(), points.end(), isFinite))
        return false;
    const MousePoint first = points.front();
    return std::any_of(points.begin(), points.end(),
                       [&](MousePoint p) { return first.distanceTo(p) >= minimumDistance; });
}

std::optional<MouseStroke> MouseStroke::make(std::span<const MousePoint> points, double minimumDistance) {
    if (!isDrawn(points, minimumDistance))
        return std::nullopt;
    const double length = pathLength(points);
    if (!std::isfinite(length) || !(length > 0))
        return std::nullopt;
    auto resampled = resample(points, length);
    if (!normalise(resampled))
        return std::nullopt;
    return MouseStroke(std::move(resampled));
}

double MouseStroke::pathLength(std::span<const MousePoint> points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i - 1].distanceTo(points[i]);
    return length;
}

double MouseStroke::distanceSum(const MouseStroke &other, double stop) const {
    double sum = 0;
    for (std::size_t i = 0; i < pointCount && sum <= stop; ++i)
        sum += points_[i].distanceTo(other.points_[i]);
    return sum;
}

double MouseStroke::distance(const MouseStroke &other) const {
    if (!valid_ || !other.valid_)
        return std::numeric_limits<double>::infinity();
    return distanceSum(other, std::numeric_limits<double>::infinity()) / static_cast<double>(pointCount);
}

std::optional<double> MouseStroke::distanceIfWithin(const MouseStroke &other, double limit) const {
    if (!valid_ || !other.valid_)
        return std::nullopt;
    // The mean distance of corresponding points is never below the distance of the means, so
    // strokes whose centroids are already too far apart need no point-by-point comparison. The
    // slack keeps rounding from ever deciding differently than the full sum would.
    if (centroid_.distanceTo(other.centroid_) > limit + 1e-9)
        return std::nullopt;
    // Scaling by 64 is exact, so comparing sums decides exactly as comparing means would.
    const double stop = limit * static_cast<double>(pointCount);
    const double sum = distanceSum(other, stop);
    if (!(sum <= stop))
        return std::nullopt;
    return sum / static_cast<double>(pointCount);
}

Base::Json::Value MouseStroke::toJson() const {
    auto points = Base::Json::Value::array();
    for (const auto &p : points_)
        points.push_back(Base::Json::Value::array({p.x, p.y}));
    return Base::Json::Value{{"points", std::move(points)}};
}

MouseStroke MouseStroke::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto list = reader.required("points");
    list.expectArray();
    std::vector<MousePoint> points;
    points.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto point = list[i];
        point.expectArray();
        if (point.size() != 2)
            point.fail("应为两个数字 [x, y]");
        points.push_back({point[0].number(), point[1].number()});
    }
    return MouseStroke(std::move(points));
}

} // namespace Sorvik
