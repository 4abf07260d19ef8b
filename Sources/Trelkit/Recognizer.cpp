#include "Trelkit/Recognizer.h"

#include <algorithm>
#include <cmath>

namespace Trelkit {

namespace {

constexpr double minimumBaselineRadius = 0.001;
constexpr double relativeRadiusChange = 0.15;
constexpr double meanDisplacementWeight = 0.65;
constexpr double swipeAxisDominance = 1.3;

bool valid(const Touch &touch) {
    return std::isfinite(touch.x) && std::isfinite(touch.y) && touch.x >= 0 && touch.x <= 1 && touch.y >= 0 &&
           touch.y <= 1;
}

bool inFingerRange(std::int64_t count) {
    return count >= 3 && count <= 5;
}

double length(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

// Average distance of the contacts from their centroid.
double radius(std::span<const Touch> touches) {
    const double n = static_cast<double>(touches.size());
    double cx = 0, cy = 0;
    for (const auto &t : touches) {
        cx += t.x;
        cy += t.y;
    }
    cx /= n;
    cy /= n;
    double sum = 0;
    for (const auto &t : touches)
        sum += length(t.x - cx, t.y - cy);
    return sum / n;
}

struct Spreads {
    double major;
    double minor;
};

// Standard deviations along the principal axes of the contacts (population covariance), so that
// fingers drawing together along one axis count even when the other axis barely changes.
Spreads spreads(std::span<const Touch> touches) {
    const double n = static_cast<double>(touches.size());
    double mx = 0, my = 0;
    for (const auto &t : touches) {
        mx += t.x;
        my += t.y;
    }
    mx /= n;
    my /= n;
    double vx = 0, vy = 0, cxy = 0;
    for (const auto &t : touches) {
        vx += (t.x - mx) * (t.x - mx);
        vy += (t.y - my) * (t.y - my);
        cxy += (t.x - mx) * (t.y - my);
    }
    vx /= n;
    vy /= n;
    cxy /= n;
    const double h = (vx + vy) / 2;
    const double d = std::sqrt(((vx - vy) / 2) * ((vx - vy) / 2) + cxy * cxy);
    return {std::sqrt(h + d), h - d < 0 ? 0 : std::sqrt(h - d)};
}

} // namespace

void Recognizer::reset() {
    baseline_.clear();
    began_ = 0;
    lastTime_ = 0;
    peak_ = 0;
    fired_ = false;
    moved_ = false;
    contactOrigins_.clear();
    isScrolling_ = false;
}

const Touch *Recognizer::origin(Touch::Id id) const {
    for (const auto &o : contactOrigins_)
        if (o.id == id)
            return &o;
    return nullptr;
}

void Recognizer::updateOrigins(std::span<const Touch> touches) {
    std::erase_if(contactOrigins_, [touches](const Touch &o) {
        return std::none_of(touches.begin(), touches.end(), [&o](const Touch &t) { return t.id == o.id; });
    });
    for (const auto &t : touches)
        if (!origin(t.id))
            contactOrigins_.push_back(t);
}

std::optional<Gesture> Recognizer::feed(std::span<const Touch> touches, double time) {
    if (!std::isfinite(time) || !std::all_of(touches.begin(), touches.end(), valid)) {
        reset();
        return std::nullopt;
    }
    // A frame long after the previous one, or one from the past, begins as if the fingers had just
    // landed: whatever was collected belongs to another sequence.
    if (lastTime_ > 0 && (time < lastTime_ || time - lastTime_ > staleGap))
        reset();
    lastTime_ = time;

    if (touches.empty()) {
        const bool tap = !fired_ && !moved_ && inFingerRange(peak_) && time - began_ < tapDuration;
        const Gesture result{peak_, Motion::tap};
        reset();
        return tap ? std::optional(result) : std::nullopt;
    }

    updateOrigins(touches);
    double sumX = 0, sumY = 0;
    for (const auto &t : touches) {
        const Touch *o = origin(t.id); // present: every id got one above
        const double dx = t.x - o->x, dy = t.y - o->y;
        if (length(dx, dy) > stillnessRadius)
            moved_ = true;
        sumX += dx;
        sumY += dy;
    }
    // The mean of the two displacement vectors, so that two fingers moving together count while
    // two moving apart (a two-finger zoom) do not.
    if (touches.size() == 2 && length(sumX / 2, sumY / 2) > stillnessRadius)
        isScrolling_ = true;
    if (isScrolling_)
        return std::nullopt;

    if (peak_ == 0)
        began_ = time;
    if (static_cast<std::int64_t>(touches.size()) > peak_) {
        peak_ = static_cast<std::int64_t>(touches.size());
        baseline_.assign(touches.begin(), touches.end());
    }
    if (fired_ || !inFingerRange(peak_) || touches.size() != baseline_.size())
        return std::nullopt;

    const auto motion = decide(touches);
    if (!motion)
        return std::nullopt;
    fired_ = true;
    return Gesture{peak_, *motion};
}

std::optional<Motion> Recognizer::decide(std::span<const Touch> touches) {
    // Pair the baseline contacts with this frame's by identifier; a finger that came back under a
    // new identifier cannot be followed, and nothing is decided from then on.
    std::int64_t pairs = 0;
    double sumX = 0, sumY = 0, shift = 0;
    for (const auto &b : baseline_) {
        const auto it =
            std::find_if(touches.begin(), touches.end(), [&b](const Touch &t) { return t.id == b.id; });
        if (it == touches.end())
            continue;
        ++pairs;
        const double dx = it->x - b.x, dy = it->y - b.y;
        sumX += dx;
        sumY += dy;
        shift = std::max(shift, length(dx, dy));
    }
    if (pairs < peak_) {
        moved_ = true;
        return std::nullopt;
    }
    if (shift > stillnessRadius)
        moved_ = true;

    const double thr = threshold_;
    const double mdx = sumX / static_cast<double>(pairs), mdy = sumY / static_cast<double>(pairs);
    const double r0 = radius(baseline_), r1 = radius(touches), dr = r1 - r0;
    const double m = meanDisplacementWeight * length(mdx, mdy);

    const auto s0 = spreads(baseline_), s1 = spreads(touches);
    const double majorChange = s1.major - s0.major, minorChange = s1.minor - s0.minor;
    const bool minorWins = std::abs(minorChange) > std::abs(majorChange);
    const double c = minorWins ? minorChange : majorChange;
    const double baseSpread = minorWins ? s0.minor : s0.major;
    const bool expanding = c > 0 && c > 0.25 * thr && c > 0.2 * baseSpread;
    const bool contracting = c < 0 && -c > 0.12 * thr && -c > 0.15 * baseSpread;
    const bool radial =
        std::abs(dr) > 0.6 * thr ||
        (r0 > minimumBaselineRadius && std::abs(dr) / r0 > relativeRadiusChange && shift > 0.12 * thr);

    if (dr < 0 && ((radial && -dr > m) || (contracting && -c > m)))
        return Motion::pinch;
    if (dr > 0 && ((std::abs(dr) > 0.6 * thr && dr > m) || (expanding && c > m)))
        return Motion::spread;
    const double ax = std::abs(mdx), ay = std::abs(mdy);
    if (std::max(ax, ay) > thr && std::max(ax, ay) > swipeAxisDominance * std::min(ax, ay)) {
        if (ax > ay)
            return mdx > 0 ? Motion::right : Motion::left;
        return mdy > 0 ? Motion::up : Motion::down;
    }
    return std::nullopt;
}

} // namespace Trelkit
