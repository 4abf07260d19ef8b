/*
 * Turns the touch frames of one trackpad into gestures, running a recogniser beside its own
 * tracking of side taps and delayed taps. Each frame goes through feed, which updates the
 * recogniser, releases a tap that is due, moves the side-tap candidate on and then handles the
 * recogniser's result. The suppression flag silences the rest of a sequence until a frame without
 * contacts clears it. Frames are expected in time order, and flush releases a waiting tap when no
 * frame comes to do it.
 */
#include "Trelkit/GestureEngine.h"

#include <algorithm>
#include <cmath>

namespace Trelkit {

namespace {

bool containsId(std::span<const Touch> touches, Touch::Id id) {
    return std::any_of(touches.begin(), touches.end(), [id](const Touch &t) { return t.id == id; });
}

bool within(const Touch &a, const Touch &b, double radius) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) <= radius;
}

// Some contact of `among` carries the identifier of `touch` and lies within the resting radius.
bool restsNear(std::span<const Touch> among, const Touch &touch) {
    return std::any_of(among.begin(), among.end(), [&touch](const Touch &a) {
        return a.id == touch.id && within(a, touch, GestureEngine::restingRadius);
    });
}

bool everyRestsNear(std::span<const Touch> touches, std::span<const Touch> anchors) {
    return std::all_of(touches.begin(), touches.end(),
                       [anchors](const Touch &t) { return restsNear(anchors, t); });
}

// A stable insertion sort: the anchors are three contacts, and std::stable_sort may allocate.
void sortByX(std::vector<Touch> &touches) {
    for (std::size_t i = 1; i < touches.size(); ++i)
        for (std::size_t j = i; j > 0 && touches[j].x < touches[j - 1].x; --j)
            std::swap(touches[j], touches[j - 1]);
}

} // namespace

std::vector<Gesture> GestureEngine::feed(std::span<const Touch> touches, double time) {
    std::vector<Gesture> output;
    const auto n = touches.size();

    recognizer_.setThreshold(threshold_);
    const auto recognised = recognizer_.feed(touches, time);

    // System scrolling owns the fingers: nothing of this sequence, nor a tap waiting from before,
    // is a gesture of ours.
    if (recognizer_.isScrolling()) {
        pending_.reset();
        anchors_.clear();
        side_.reset();
        suppress_ = true;
    }

    // Comes before the new result is handled, so a tap too old to pair leaves first: one waiting
    // since 1.00 is released by a frame at 1.40, and a tap recognised in that frame starts a wait
    // of its own.
    if (pending_ && time - pending_->time >= doubleTapWindow) {
        output.push_back(pending_->gesture);
        pending_.reset();
    }

    // Later frames are measured against these first positions, not the latest ones, so slow drift
    // adds up until it exceeds the resting radius.
    if (n == 3 && anchors_.empty()) {
        anchors_.assign(touches.begin(), touches.end());
        sortByX(anchors_);
    }

    if (n == 2 && anchors_.size() == 3 && previous_.size() == 3 && !side_ && !suppress_)
        outerFingerLifts(touches, time);
    if (side_ && !side_->waitingForLift && n == 3 && time - side_->time < sideTapWindow && !suppress_)
        fingerReturns(touches, output);
    // fingerReturns may just have cleared the candidate, so a finger that came back too far away
    // can count as newly landed in the same frame. After a successful side tap, suppression
    // prevents that.
    if (n == 3 && previous_.size() == 2 && anchors_.size() == 3 && !side_ && !suppress_)
        newFingerLands(touches, time);
    // Suppression is tested inside the method instead, so that the candidate is cleared in that
    // case too.
    if (n == 2 && side_ && side_->waitingForLift && time - side_->time < sideTapWindow)
        newFingerLifts(touches, output);

    // A side tap found above has already set suppression, which drops the recogniser's gesture of
    // the same frame.
    if (recognised && !suppress_)
        report(*recognised, time, output);

    // Done after the report, so suppression still covers a gesture recognised in the frame that
    // empties the pad. The pending tap is kept, because its second tap belongs to the next
    // sequence.
    if (n == 0) {
        anchors_.clear();
        side_.reset();
        suppress_ = false;
    }
    // Stored last, because the steps above compare this frame with the one before.
    previous_.assign(touches.begin(), touches.end());
    return output;
}

// Starts a side tap when one of three resting fingers lifts while the other two stay near their
// anchors. The sorted order decides the side: with anchors at x 0.2, 0.4 and 0.6, losing 0.2 gives
// leftTap, losing 0.6 gives rightTap and losing 0.4 gives no candidate.
void GestureEngine::outerFingerLifts(std::span<const Touch> touches, double time) {
    if (!everyRestsNear(touches, anchors_))
        return;
    // With repeated identifiers in a frame no anchor need be missing; then there is no candidate.
    const auto lifted = std::find_if(anchors_.begin(), anchors_.end(),
                                     [touches](const Touch &a) { return !containsId(touches, a.id); });
    if (lifted == anchors_.end())
        return;
    if (lifted == anchors_.begin())
        side_ = SideCandidate{lifted->id, Motion::leftTap, time, false};
    else if (lifted == anchors_.end() - 1)
        side_ = SideCandidate{lifted->id, Motion::rightTap, time, false};
}

void GestureEngine::fingerReturns(std::span<const Touch> touches, std::vector<Gesture> &output) {
    const auto candidate = *side_;
    side_.reset(); // one chance only, whatever the outcome

    bool othersStill = true;
    for (const auto &a : anchors_)
        if (a.id != candidate.id && !restsNear(touches, a))
            othersStill = false;
    const auto isOtherAnchor = [this, &candidate](const Touch &t) {
        return std::any_of(anchors_.begin(), anchors_.end(),
                           [&t, &candidate](const Touch &a) { return a.id != candidate.id && a.id == t.id; });
    };
    // The returning finger is the contact that matches neither resting anchor, so it may carry a
    // new identifier. If it lifted at x 0.20, coming down at 0.27 counts and at 0.30 does not.
    const auto returning = std::find_if_not(touches.begin(), touches.end(), isOtherAnchor);
    const auto lifted = std::find_if(anchors_.begin(), anchors_.end(),
                                     [&candidate](const Touch &a) { return a.id == candidate.id; });
    if (!othersStill || returning == touches.end() || lifted == anchors_.end())
        return;
    // Only the horizontal position is compared: a finger tapping again lands a little higher or
    // lower, but not beyond its neighbour.
    if (std::abs(returning->x - lifted->x) <= returnTolerance)
        reportSideTap(candidate.motion, output);
}

void GestureEngine::newFingerLands(std::span<const Touch> touches, double time) {
    const auto fresh = std::find_if(touches.begin(), touches.end(),
                                    [this](const Touch &t) { return !containsId(previous_, t.id); });
    if (fresh == touches.end())
        return;
    // The indexing relies on feed calling this only when the previous frame had exactly two
    // contacts. A finger landing between them starts no candidate.
    const auto &p = previous_;
    if (fresh->x < p[0].x && fresh->x < p[1].x)
        side_ = SideCandidate{fresh->id, Motion::leftTap, time, true};
    else if (fresh->x > p[0].x && fresh->x > p[1].x)
        side_ = SideCandidate{fresh->id, Motion::rightTap, time, true};
}

void GestureEngine::newFingerLifts(std::span<const Touch> touches, std::vector<Gesture> &output) {
    // The candidate's finger is still down, so another one lifted; the candidate stays until its
    // own finger goes or the sequence ends.
    if (containsId(touches, side_->id))
        return;
    if (!suppress_ && everyRestsNear(touches, anchors_))
        reportSideTap(side_->motion, output);
    side_.reset();
}

void GestureEngine::reportSideTap(Motion motion, std::vector<Gesture> &output) {
    // The count is that of the whole hand, resting fingers included, not of the one that tapped.
    output.push_back(Gesture{3, motion});
    suppress_ = true;
    pending_.reset();
}

// With double taps enabled a tap is held back: three-finger taps at 1.00 and 1.25 give one
// doubleTap, as 0.25 is inside the window. With them disabled it goes out at once.
void GestureEngine::report(const Gesture &recognised, double time, std::vector<Gesture> &output) {
    if (recognised.motion == Motion::tap && doubleTapEnabled_) {
        if (pending_ && pending_->gesture.fingers == recognised.fingers &&
            time - pending_->time < doubleTapWindow) {
            output.push_back(Gesture{recognised.fingers, Motion::doubleTap});
            pending_.reset();
            return;
        }
        // A tap with another finger count is not the second of a pair: report the older one now, so
        // that the order of taps is kept.
        if (pending_)
            output.push_back(pending_->gesture);
        pending_ = Pending{recognised, time};
        return;
    }
    output.push_back(recognised);
    if (recognised.motion != Motion::tap)
        suppress_ = true;
}

std::vector<Gesture> GestureEngine::flush(double time) {
    if (!pending_ || time - pending_->time < doubleTapWindow)
        return {};
    const auto gesture = pending_->gesture;
    pending_.reset();
    return {gesture};
}

std::optional<double> GestureEngine::pendingFlushTime() const {
    if (!pending_)
        return std::nullopt;
    return pending_->time + doubleTapWindow;
}

std::optional<Gesture> GestureEngine::click() {
    // A click brings no contacts of its own, so the count comes from the last frame given to feed.
    const auto resting = static_cast<std::int64_t>(previous_.size());
    if (resting < 3 || resting > 5 || suppress_)
        return std::nullopt;
    suppress_ = true;
    pending_.reset();
    return Gesture{resting, Motion::click};
}

} // namespace Trelkit
