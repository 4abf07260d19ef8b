#pragma once

#include "Base/Json.h"
#include "Sorvik/MousePoint.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace Sorvik {

// A stroke normalised for shape comparison: 64 points evenly spaced along the drawn path, scaled
// so that the larger extent is exactly 1 and anchored at the top-left of the unit square (not
// centred). Two strokes compare by the mean distance of corresponding points.
class MouseStroke {
public:
    static constexpr std::size_t pointCount = 64;
    // The most input points a stroke may be built from or recognised in.
    static constexpr std::size_t maximumInputPoints = 2048;

    MouseStroke() = default; // no points; not valid
    // Keeps the points as given, as a decoded stroke does; `isValid` says whether they can be used.
    explicit MouseStroke(std::vector<MousePoint> points);

    // Resamples and normalises drawn points (screen points). Nothing when there are not 2 to 2048
    // points, when `minimumDistance` is not finite and positive, when a coordinate is not finite,
    // when no point gets `minimumDistance` or further from the first, or when the path has no
    // usable length.
    static std::optional<MouseStroke> make(std::span<const MousePoint> points, double minimumDistance);

    const std::vector<MousePoint> &points() const { return points_; }

    // Exactly 64 finite points inside the unit square (edges included) along a path longer than 0.5.
    bool isValid() const { return valid_; }

    // The mean distance of the 64 corresponding points; infinity unless both strokes are valid.
    double distance(const MouseStroke &other) const;
    // `distance(other)` when it is at most `limit`, otherwise nothing; stops adding up as soon as
    // the limit is passed, which is what keeps comparing against hundreds of recordings cheap.
    std::optional<double> distanceIfWithin(const MouseStroke &other, double limit) const;

    // The conditions shared by stroke construction and recognition: 2 to 2048 points, all finite,
    // `minimumDistance` finite and positive, and some point `minimumDistance` or further from the
    // first (so a press that hardly moved is no stroke).
    static bool isDrawn(std::span<const MousePoint> points, double minimumDistance);

    // {"points": [[x, y], …]}. Reading accepts any number of points and any numbers; each point must
    // be an array of exactly two numbers.
    Base::Json::Value toJson() const;
    static MouseStroke fromJson(const Base::Json::Reader &reader);

    // Every coordinate compared exactly.
    friend bool operator==(const MouseStroke &a, const MouseStroke &b) { return a.points_ == b.points_; }

private:
    // The sum of the 64 point distances, or some value above `stop` once the partial sum passes it.
    double distanceSum(const MouseStroke &other, double stop) const;
    static double pathLength(std::span<const MousePoint> points);

    // The points never change after construction, so these are worked out once.
    std::vector<MousePoint> points_;
    bool valid_ = false;
    MousePoint centroid_;
};

} // namespace Sorvik
