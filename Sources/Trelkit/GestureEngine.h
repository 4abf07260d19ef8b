#pragma once

#include "Trelkit/Gesture.h"
#include "Trelkit/Recognizer.h"
#include "Trelkit/Touch.h"

#include <optional>
#include <span>
#include <vector>

namespace Trelkit {

// The gesture source of one trackpad. Wraps a `Recognizer` and adds what one touch sequence
// cannot decide alone: the delay of taps so that two quick taps become a double tap, side taps
// (three fingers rest and the leftmost or rightmost taps alone), physical clicks with three to five
// fingers resting, and suppression, so that one sequence yields at most one gesture and scrolling
// none. A plain value; time is the caller's clock in seconds.
class GestureEngine {
public:
    static constexpr double doubleTapWindow = 0.32; // also the delay of a single tap
    static constexpr double sideTapWindow = 0.3;
    static constexpr double restingRadius = 0.035;
    static constexpr double returnTolerance = 0.08; // horizontal only

    GestureEngine() = default;

    // Consumes one frame and returns what it completes, in this order: a delayed tap now due, then a
    // side tap, then the recogniser's gesture (at most two in all).
    std::vector<Gesture> feed(std::span<const Touch> touches, double time);

    // The pending tap alone when at least the double-tap window has passed since it was
    // recognised; otherwise nothing, and nothing changes.
    std::vector<Gesture> flush(double time);

    // When the pending tap falls due (its time plus the window), for the caller's flush timer.
    std::optional<double> pendingFlushTime() const;

    // A physical click while 3…5 fingers rested in the last frame: reported once per sequence, and
    // the pending tap is dropped (the same fingers lifting would otherwise report it).
    std::optional<Gesture> click();

    // Both are set by the owner before every frame.
    double threshold() const { return threshold_; }
    void setThreshold(double threshold) { threshold_ = threshold; }
    bool doubleTapEnabled() const { return doubleTapEnabled_; }
    void setDoubleTapEnabled(bool enabled) { doubleTapEnabled_ = enabled; }

private:
    struct Pending {
        Gesture gesture;
        double time;
    };
    struct SideCandidate {
        Touch::Id id;
        Motion motion; // leftTap or rightTap
        double time;
        // false: an outer anchor lifted and its return is awaited; true: a new finger landed beside
        // two resting ones and its lift is awaited.
        bool waitingForLift;
    };

    void outerFingerLifts(std::span<const Touch> touches, double time);
    void fingerReturns(std::span<const Touch> touches, std::vector<Gesture> &output);
    void newFingerLands(std::span<const Touch> touches, double time);
    void newFingerLifts(std::span<const Touch> touches, std::vector<Gesture> &output);
    void reportSideTap(Motion motion, std::vector<Gesture> &output);
    void report(const Gesture &recognised, double time, std::vector<Gesture> &output);

    Recognizer recognizer_;
    std::optional<Pending> pending_;
    std::vector<Touch> anchors_; // the first frame with exactly three contacts, left to right
    std::optional<SideCandidate> side_;
    bool suppress_ = false;
    std::vector<Touch> previous_;
    double threshold_ = Recognizer::defaultThreshold;
    bool doubleTapEnabled_ = true;
};

} // namespace Trelkit
