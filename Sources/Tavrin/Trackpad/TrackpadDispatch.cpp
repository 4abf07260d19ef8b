/*
 * Turns contact frames from the multitouch bridge into gestures and runs the action mapped to
 * each. The bridge callback fills a shared queue whose descriptor wakes takeFrames; receive then
 * feeds the device's engine, and dispatch decides whether the gesture may run, resolves a mapping
 * and hands it to the action runner in a coroutine. Clicks and delayed taps reach the same
 * dispatch through click and flushPending. Engines, recorded target processes and the set of
 * touching devices share the device key and are cleared together. A file-wide pointer names the
 * started dispatch, which is the one frames go to.
 */
#include "Tavrin/Trackpad/TrackpadDispatch.h"

#include "Platform/Trust.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Trackpad/TrackpadFrameQueue.h"
#include "Trelkit/Resolver.h"
#include "Vessprin/Bridge.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace Tavrin {

using Trelkit::GestureEngine;
using Trelkit::Mapping;

namespace {

// The started dispatch: the only one that frames reach.
QPointer<TrackpadDispatch> activeDispatch;

// Rounds up, so a timer is not set shorter than the time asked for: 0.0101 s becomes 11 ms, not
// 10.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
}

} // namespace

// Construction leaves the bridge alone until start(). The trust read here is a snapshot; refresh()
// or setTrusted() brings it up to date.
TrackpadDispatch::TrackpadDispatch(Platform::Desktop &desktop, bool isolated,
                                   std::shared_ptr<ActionRunner> runner, Outputs outputs, QObject *parent)
    : QObject(parent), desktop_(desktop), outputs_(std::move(outputs)),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""), logCategory),
      runner_(runner ? std::move(runner) : std::make_shared<ActionRunner>(desktop)),
      trusted_(desktop.trust().isProcessTrusted()), verification_(isolated) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TrackpadDispatch::connectBridge);
    gestureTimer_.setSingleShot(true);
    gestureTimer_.setTimerType(Qt::PreciseTimer);
    connect(&gestureTimer_, &QTimer::timeout, this, [this] { flushPending(now()); });
    touchTimer_.setSingleShot(true);
    touchTimer_.setTimerType(Qt::PreciseTimer);
    connect(&touchTimer_, &QTimer::timeout, this, &TrackpadDispatch::publishHeldTouches);
}

// The bridge is process-wide: a dispatch that was never started (or was replaced) leaves it alone.
TrackpadDispatch::~TrackpadDispatch() {
    if (isStarted())
        stop();
}

double TrackpadDispatch::now() {
    return desktop_.clock().uptime();
}

// ---- lifecycle ----

void TrackpadDispatch::start() {
    // Takes over from a dispatch started earlier, which from now on reports isStarted() as false
    // and leaves the bridge running when it is destroyed.
    activeDispatch = this;
    Vessprin::setSystemRoot(desktop_.systemPaths().root());
    auto &queue = TrackpadFrameQueue::shared();
    queue.discard(); // frames from before this start belong to no dispatch
    frames_ = std::make_unique<QSocketNotifier>(queue.descriptor(), QSocketNotifier::Read);
    connect(frames_.get(), &QSocketNotifier::activated, this, &TrackpadDispatch::takeFrames);
    // Connects before the monitor is installed: devices already present are counted by the bridge,
    // and the monitor reports just later changes.
    reconnect();
    const auto reconnect = [this] { this->reconnect(); };
    deviceMonitor_ = std::make_unique<TrackpadDeviceMonitor>(desktop_.deviceNotifications(), reconnect);
    deviceMonitor_->start();
    if (auto *monitors = desktop_.globalMonitors())
        clickMonitor_ =
            monitors->addGlobalMonitor(SystemValues::eventMaskBit(SystemValues::EventType::LeftMouseDown),
                                       [this](const SystemValues::Event &) { click(); });
    // A wake shares the device monitor's callback, so either one begins the retry series again
    // from its first delay.
    wakeObserver_ =
        desktop_.workspace().observe(Platform::WorkspaceNotification::didWake,
                                     [reconnect](const Platform::ApplicationRef &) { reconnect(); });
    log_.debug("event=started devices=%{public}d", devices_);
}

void TrackpadDispatch::stop() {
    // The monitor goes before the bridge stops: its pending debounced call would otherwise
    // reconnect the bridge after the stop.
    if (deviceMonitor_)
        deviceMonitor_->stop();
    deviceMonitor_.reset();
    tavrin_stop();
    timer_.stop();
    gestureTimer_.stop();
    clickMonitor_.reset();
    wakeObserver_.reset();
    frames_.reset();
    // A dispatch that was replaced must not clear the pointer, which now names its successor.
    if (activeDispatch == this) {
        activeDispatch = nullptr;
        log_.debug("event=stopped");
    }
}

bool TrackpadDispatch::isStarted() const {
    return activeDispatch == this;
}

void TrackpadDispatch::refresh() {
    setTrusted(desktop_.trust().isProcessTrusted());
}

void TrackpadDispatch::reconnect() {
    // The retry timer calls connectBridge directly and so keeps its place in the series; coming
    // through here goes back to the 2 s delay.
    reconnectAttempt_ = 0;
    connectBridge();
}

void TrackpadDispatch::permission() {
    // The answer is not stored: trusted_ changes through refresh() or setTrusted().
    desktop_.trust().isProcessTrustedWithPrompt(true);
    desktop_.workspace().openURL(Platform::accessibilitySettingsURL);
}

// ---- connecting ----

void TrackpadDispatch::connectBridge() {
    // State of the previous connection goes first. A device left in contactingDevices_ would count
    // as still touching, and its next touch would keep the old target.
    discardEngines();
    resting_.clear();
    clearTouches();
    gestureTimer_.stop();
    setDevices(tavrin_start(&TrackpadFrameQueue::receiveFrame));
    scheduleReconnectIfNeeded();
}

void TrackpadDispatch::setDevices(int devices) {
    if (devices_ == devices)
        return;
    log_.debug("event=devices count=%{public}d", devices);
    devices_ = devices;
    emit devicesChanged();
}

// With no device the dispatch tries again after 2, 5, 15 and 30 s, then waits for the device
// monitor, a wake or a new start. An unavailable framework (-1) is not retried.
void TrackpadDispatch::scheduleReconnectIfNeeded() {
    // With no device found at any try, the retries come about 2, 7, 22 and 52 s after reconnect();
    // the index is then 4 and the timer stays idle.
    timer_.stop();
    if (devices_ != 0 || reconnectAttempt_ >= reconnectDelays.size())
        return;
    timer_.start(milliseconds(reconnectDelays[reconnectAttempt_++]));
}

// ---- frames ----

void TrackpadDispatch::takeFrames() {
    auto &queue = TrackpadFrameQueue::shared();
    // Acknowledged before the queue is emptied, so that a frame arriving meanwhile can signal
    // again; acknowledging last could swallow its notice.
    queue.acknowledge();
    static TrackpadFrameQueue::Frame frame; // main thread only; too large for every turn's stack
    // The pointer is tested for each frame because a signal handler reached from receive may stop
    // the dispatch; the frames left are then taken and dropped.
    while (queue.take(frame))
        if (activeDispatch)
            activeDispatch->receive(frame.device, frame.points(), activeDispatch->now());
}

void TrackpadDispatch::receive(std::uintptr_t device, std::span<const Trelkit::Touch> points, double time) {
    // Kept even without a preview, so that setPreviewing can show fingers that already rest.
    resting_.assign(points.begin(), points.end());
    if (previewing_)
        publishTouches(points, time);
    GestureEngine &engine = recognizers_[device];
    engine.setThreshold(threshold_);
    trackTarget(device, !points.empty(), engine);
    // Copied before the feed, since the entry may be erased below before the gestures are
    // dispatched. A gesture reported on the lifting frame thus still has its target. The engine
    // reference must not be used after the dispatch loop, because an observer may discard the
    // engines.
    const auto expected = targetOf(device);
    engine.setDoubleTapEnabled(doubleTapMatters());
    const auto gestures = engine.feed(points, time);
    if (points.empty() && !engine.pendingFlushTime())
        pendingTargets_.erase(device);
    for (const auto &gesture : gestures)
        dispatch(gesture, expected);
    scheduleGestureFlush(time);
}

std::optional<pid_t> TrackpadDispatch::targetOf(std::uintptr_t device) const {
    const auto target = pendingTargets_.find(device);
    return target == pendingTargets_.end() ? std::nullopt : std::optional<pid_t>(target->second);
}

// A touch sequence is aimed at the application in front when it began; a pending tap aimed at
// another application is dropped with the engine.
void TrackpadDispatch::trackTarget(std::uintptr_t device, bool touching, GestureEngine &engine) {
    // Lifting ends the contact but leaves the target, which a tap still waiting for its flush
    // needs.
    if (!touching) {
        contactingDevices_.erase(device);
        return;
    }
    // Insertion fails while the device is already touching, so the target stays fixed until the
    // fingers lift, even if another application comes to the front.
    if (!contactingDevices_.insert(device).second)
        return;
    const auto front = desktop_.workspace().frontmostApplication();
    const auto recorded = pendingTargets_.find(device);
    // A tap made over process 100 may still be waiting when a touch begins over process 200. The
    // fresh engine forgets that tap, so it can neither be reported against 200 nor pair up as a
    // double tap.
    if (recorded != pendingTargets_.end() && (!front || front->processIdentifier() != recorded->second)) {
        engine = GestureEngine();
        engine.setThreshold(threshold_);
    }
    if (front)
        pendingTargets_[device] = front->processIdentifier();
    else
        pendingTargets_.erase(device);
}

// Taps wait for a second tap only when a double tap could matter.
bool TrackpadDispatch::doubleTapMatters() const {
    // One enabled double-tap mapping is enough, whichever application it is for, so single taps
    // are then delayed everywhere.
    return previewing_ || std::ranges::any_of(mappings_, [](const Mapping &mapping) {
               return mapping.enabled && mapping.gesture.motion == Trelkit::Motion::doubleTap;
           });
}

// Limits the preview to one change per interval, but shows the first contact and the lifting of
// the last finger at once.
void TrackpadDispatch::publishTouches(std::span<const Trelkit::Touch> points, double time) {
    // The shown frame is current again, so a different one held in between is outdated and must
    // not appear later.
    if (std::ranges::equal(points, touches_)) {
        heldTouches_.reset();
        touchTimer_.stop();
        return;
    }
    // A frame too soon after the last one shown is held, not dropped: a device that then stops
    // sending (the fingers rest still) would otherwise leave the preview on an older frame.
    if (!points.empty() && !touches_.empty() && time - lastTouchPublishTime_ < touchPublishInterval) {
        heldTouches_.emplace(points.begin(), points.end());
        // The deadline depends on the last publication, so a newer frame replaces the held one
        // without restarting the timer. Shown at 10.000 s with a frame at 10.005 s, about 11.7 ms
        // remain and the timer gets 12.
        if (!touchTimer_.isActive())
            touchTimer_.start(
                static_cast<int>(std::ceil((lastTouchPublishTime_ + touchPublishInterval - time) * 1000)));
        return;
    }
    heldTouches_.reset();
    touchTimer_.stop();
    touches_.assign(points.begin(), points.end());
    lastTouchPublishTime_ = time;
    emit touchesChanged();
}

void TrackpadDispatch::publishHeldTouches() {
    if (!heldTouches_ || !previewing_)
        return;
    // Moved out first because publishTouches resets heldTouches_, which would destroy the points
    // its span refers to.
    const auto held = std::move(*heldTouches_);
    heldTouches_.reset();
    // Shown now: the timer waited out the interval, and a wake a little early must not hold it again.
    publishTouches(held, std::max(now(), lastTouchPublishTime_ + touchPublishInterval));
}

void TrackpadDispatch::clearTouches() {
    heldTouches_.reset();
    touchTimer_.stop();
    if (touches_.empty())
        return;
    touches_.clear();
    emit touchesChanged();
}

void TrackpadDispatch::discardEngines() {
    // Fingers still resting count as a new touch on their next frame and are aimed at the
    // application in front then. A flush timer left running finds no engine and does nothing.
    recognizers_.clear();
    pendingTargets_.clear();
    contactingDevices_.clear();
}

void TrackpadDispatch::click() {
    // The click event is not tied to a device here, so each engine is asked whether it makes a
    // gesture of it.
    Reported clicks;
    for (auto &[device, engine] : recognizers_)
        if (const auto gesture = engine.click())
            clicks.emplace_back(*gesture, targetOf(device));
    dispatchAll(clicks);
    scheduleGestureFlush(now());
}

void TrackpadDispatch::scheduleGestureFlush(double now) {
    // One timer serves the engines of every device and is set for the earliest due tap. Due at
    // 10.25 s and asked at 10.0 s, it waits 250 ms; a time already past waits 1 ms.
    gestureTimer_.stop();
    std::optional<double> earliest;
    for (const auto &[device, engine] : recognizers_)
        if (const auto due = engine.pendingFlushTime(); due && (!earliest || *due < *earliest))
            earliest = due;
    if (earliest)
        gestureTimer_.start(milliseconds(std::max(*earliest - now, minimumFlushDelay)));
}

void TrackpadDispatch::flushPending(double time) {
    Reported due;
    for (auto &[device, engine] : recognizers_) {
        const auto expected = targetOf(device);
        for (const auto &gesture : engine.flush(time))
            due.emplace_back(gesture, expected);
        // The target is dropped once the device neither touches nor has a tap pending; the
        // gestures collected above carry their own copy.
        if (!contactingDevices_.contains(device) && !engine.pendingFlushTime())
            pendingTargets_.erase(device);
    }
    dispatchAll(due);
    scheduleGestureFlush(time);
}

// ---- dispatch ----

// Dispatching publishes state, and an observer may discard the engines in turn: gestures are
// collected while the engines are walked and dispatched afterwards.
void TrackpadDispatch::dispatchAll(const Reported &reported) {
    for (const auto &[gesture, expected] : reported)
        dispatch(gesture, expected);
}

void TrackpadDispatch::setLastGesture(std::string title) {
    lastGesture_ = std::move(title);
    emit lastGestureChanged();
}

void TrackpadDispatch::dispatch(const Trelkit::Gesture &gesture, std::optional<pid_t> expected) {
    // The title is published whatever follows, and the first check that fails picks the feedback.
    // Preview comes first, so gestures can be tried while mappings are paused or trust is lacking.
    setLastGesture(gesture.title());
    if (previewing_)
        return setFeedback(previewFeedback);
    if (!enabled_ || !globallyEnabled_)
        return setFeedback(pausedFeedback);
    if (!trusted_)
        return setFeedback(untrustedFeedback);
    const auto front = desktop_.workspace().frontmostApplication();
    if (refuses(front, expected))
        return setFeedback(notHereFeedback);
    // Modifiers are read at dispatch, so a delayed tap uses the keys held when it is flushed, not
    // when the finger touched.
    const std::uint64_t modifiers = desktop_.events().flagsState(SystemValues::SourceState::CombinedSession) &
                                    SystemValues::EventFlag::ModifierMask;
    const auto mapping =
        Trelkit::Resolver::resolve(mappings_, front->bundleIdentifier().value_or(""), gesture, modifiers);
    if (!mapping)
        return setFeedback(unmappedFeedback);
    // Checked after resolving, so an isolated run still tells a missing mapping from one that was
    // found.
    if (verification_)
        return setFeedback(verificationFeedback);
    log_.debug("event=dispatch gesture=%{public}s action=%{public}s", lastGesture_,
               mapping->action.rawValue());
    run(*mapping, front);
}

// Gestures run only for the application that was in front when the touch began, and never over
// this program's own windows.
bool TrackpadDispatch::refuses(const Platform::ApplicationRef &front, std::optional<pid_t> expected) {
    // Also guarantees a non-null front to the caller, which dereferences it after this returns
    // false.
    if (!front || !expected || front->processIdentifier() != *expected)
        return true;
    const auto own = desktop_.workspace().currentApplication();
    return front->processIdentifier() == (own ? own->processIdentifier() : getpid());
}

void TrackpadDispatch::run(const Mapping &mapping, const Platform::ApplicationRef &front) {
    // The coroutine can outlive this call, so it takes parameters, which are copied into its
    // frame, rather than lambda captures. The runner stays alive through its shared pointer, the
    // mapping is unaffected by later changes, and the QPointer shows whether the dispatch still
    // exists.
    auto body = [](QPointer<TrackpadDispatch> dispatch, std::shared_ptr<ActionRunner> runner, Mapping mapping,
                   TargetApplication target) -> QCoro::Task<void> {
        std::string outcome;
        bool ran = false;
        try {
            co_await runner->run(
                mapping.action, target,
                LunketCore::Shortcut(mapping.keyCode,
                                     mapping.keyModifiers & SystemValues::EventFlag::ModifierMask,
                                     mapping.keyLabel),
                mapping.resource, mapping.applicationBundleID, mapping.hideOnRepeat.value_or(false));
            outcome = target.localizedName.value_or(fallbackApplicationName) + " · " +
                      std::string(mapping.action.title());
            ran = true;
        } catch (const Base::Cancellation &) {
            // A cancelled action leaves the feedback as it was.
            co_return;
        } catch (const std::exception &error) {
            outcome = error.what();
        }
        if (!dispatch)
            co_return;
        dispatch->setFeedback(std::move(outcome));
        // An error fills outcome too, so ran is what tells success apart before the cursor is
        // asked for.
        if (ran && mapping.showCursor.value_or(false) && dispatch->outputs_.onCursorHint)
            dispatch->outputs_.onCursorHint();
    };
    body(this, runner_, mapping, TargetApplication::of(*front));
}

void TrackpadDispatch::setFeedback(std::string feedback) {
    feedback_ = std::move(feedback);
    emit feedbackChanged();
}

void TrackpadDispatch::setTrusted(bool trusted) {
    if (trusted_ == trusted)
        return;
    trusted_ = trusted;
    emit trustedChanged();
}

// ---- what is in force ----

void TrackpadDispatch::setConfiguration(const Quenlar::TrackpadConfiguration &configuration) {
    log_.debug("event=configuration mappings=%{public}zu enabled=%{bool,public}d threshold=%{public}f",
               configuration.mappings.size(), configuration.enabled, configuration.threshold);
    mappings_ = configuration.mappings;
    enabled_ = configuration.enabled;
    threshold_ = configuration.threshold;
    discardEngines();
}

void TrackpadDispatch::setMappings(std::vector<Mapping> mappings) {
    log_.debug("event=configuration mappings=%{public}zu", mappings.size());
    // Engines learn whether double taps matter at their next frame, when receive evaluates the new
    // list.
    mappings_ = std::move(mappings);
}

void TrackpadDispatch::setPreviewing(bool previewing) {
    previewing_ = previewing;
    // After the preview empties touches_, the next one shows its first contacts without waiting
    // for the interval.
    if (!previewing)
        clearTouches();
    else
        // Fingers that hold still send nothing more: those already resting show now, not once
        // they move.
        publishTouches(resting_, now());
}

} // namespace Tavrin
