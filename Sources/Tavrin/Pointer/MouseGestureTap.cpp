/*
 * Turns a held mouse button into a gesture. start() installs a tap whose callback, handle(), sends
 * each event to press(), follow() or handleKey(), and the verdict decides whether applications see
 * it. A qualifying press is swallowed and kept in capture_; enough movement takes the state from
 * pressed to drawing, and an interruption takes it to cancelled. On release the state being left
 * decides the outcome: drawing looks up a rule, pressed replays the click, cancelled only reports.
 * capture_ has meaning only outside idle, because entering idle clears it.
 */
#include "Tavrin/Pointer/MouseGestureTap.h"

#include "Base/StateMachine.h"
#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

#include <utility>

namespace Tavrin {

namespace {

using Platform::TapVerdict;
using Sorvik::MouseGestureButton;

// Left-button events are not requested, so no gesture can start from them. KeyDown is there for
// Escape alone.
constexpr std::uint64_t eventMask = SystemValues::eventMaskBit(SystemValues::EventType::RightMouseDown) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::RightMouseUp) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::RightMouseDragged) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::OtherMouseDown) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::OtherMouseUp) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::OtherMouseDragged) |
                                    SystemValues::eventMaskBit(SystemValues::EventType::KeyDown);

bool isButtonDown(std::uint32_t type) {
    return type == SystemValues::EventType::RightMouseDown || type == SystemValues::EventType::OtherMouseDown;
}

bool isButtonUp(std::uint32_t type) {
    return type == SystemValues::EventType::RightMouseUp || type == SystemValues::EventType::OtherMouseUp;
}

Sorvik::MousePoint pointOf(SystemValues::Point location) {
    return {location.x, location.y};
}

using State = MouseGestureTap::State;
constexpr Base::StateNames<State, 4> stateNames{{{State::idle, "idle"},
                                                 {State::pressed, "pressed"},
                                                 {State::drawing, "drawing"},
                                                 {State::cancelled, "cancelled"}}};
static_assert(stateNames.cases().back() == State::cancelled);

} // namespace

std::shared_ptr<MouseGestureTap> MouseGestureTap::create(Platform::Desktop &desktop, Outputs outputs) {
    // start() uses weak_from_this(), which needs an object already owned by a shared_ptr.
    return std::shared_ptr<MouseGestureTap>(new MouseGestureTap(desktop, std::move(outputs)));
}

// Members are initialised in declaration order, so ownBundleIdentifier_ must be declared before
// log_, which reads it. tap_ keeps a reference to log_, so log_ must outlive it.
MouseGestureTap::MouseGestureTap(Platform::Desktop &desktop, Outputs outputs)
    : desktop_(desktop), outputs_(std::move(outputs)),
      ownBundleIdentifier_(desktop.workspace().ownBundleIdentifier()),
      log_(desktop.logging(), ownBundleIdentifier_.value_or(""), logCategory),
      tap_(desktop.tapOrder(), Platform::TapRole::mouseGesture, SystemValues::TapPoint::Session, eventMask,
           log_),
      state_(stateNames, State::idle, [this](const std::string &line) { log_.debug("%{public}s", line); }) {}

MouseGestureTap::~MouseGestureTap() = default;

// ---- lifecycle and switches ----

void MouseGestureTap::start() {
    const bool trusted = desktop_.trust().isProcessTrusted();
    // Lost trust ends here with the tap removed. A stale tap is removed too, but start() then goes
    // on to install a fresh one.
    if (!trusted || tap_.isStale())
        stop();
    if (!trusted)
        return;
    // The callback must not keep this object alive. Once the object is gone events simply pass;
    // while one is handled, the locked pointer holds it.
    std::weak_ptr<MouseGestureTap> weak = weak_from_this();
    tap_.install([weak](SystemValues::Event &event) {
        auto self = weak.lock();
        return self ? self->handle(event) : TapVerdict::pass;
    });
}

void MouseGestureTap::stop() {
    // Must come before entering idle: cancelCapture() does nothing in idle, so the trail would
    // stay on screen.
    cancelCapture("stop");
    enter(State::idle, "stop");
    tap_.remove();
}

bool MouseGestureTap::isListening() const {
    return tap_.isListening();
}

void MouseGestureTap::setConfiguration(Sorvik::MouseGestureConfiguration configuration) {
    // Setting an equal configuration leaves a running stroke alone.
    if (configuration == configuration_)
        return;
    configuration_ = std::move(configuration);
    log_.debug("event=configuration rules=%{public}zu", configuration_.rules.size());
    cancelCapture("configurationChanged");
}

void MouseGestureTap::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled)
        cancelCapture("disabled");
}

void MouseGestureTap::setPracticeMode(bool on) {
    practiceMode_ = on;
    if (on)
        cancelCapture("practiceMode");
}

// The capture stays until its button is released, so that the release is swallowed too.
void MouseGestureTap::cancelCapture(std::string_view cause) {
    if (state() == State::idle)
        return;
    enter(State::cancelled, cause);
    trace({});
}

MouseGestureTap::State MouseGestureTap::enter(State next, std::string_view cause) {
    const State from = state_.enter(next, cause);
    // A caller that still needs the capture must move it out before entering idle, as release()
    // does.
    if (next == State::idle)
        capture_ = {};
    return from;
}

void MouseGestureTap::trace(const Points &points) {
    if (outputs_.onTrace)
        outputs_.onTrace(points);
}

void MouseGestureTap::feedback(const std::string &text) {
    if (outputs_.onFeedback)
        outputs_.onFeedback(text);
}

// ---- the callback ----

TapVerdict MouseGestureTap::handle(SystemValues::Event &event) {
    if (SystemValues::isPseudoEventType(event.type)) {
        log_.log("event=tapDisabled type=%{public}u", event.type);
        // Events may have been missed while the tap was off, so the stroke is given up before
        // listening resumes.
        cancelCapture("tapDisabled");
        tap_.reenable();
        return TapVerdict::pass;
    }
    // Clicks posted by replay() come back through this tap. Without this test they would be
    // captured and replayed again, endlessly.
    if (event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::ClickReplay)
        return TapVerdict::pass;
    if (event.type == SystemValues::EventType::KeyDown)
        return handleKey(event);
    const auto button =
        MouseGestureButton::fromRawValue(event.integerField(SystemValues::EventField::MouseButtonNumber));
    if (!button)
        return TapVerdict::pass;
    if (isButtonDown(event.type))
        return press(event, *button);
    // Drags and releases whose press was not captured belong to the application.
    if (state() == State::idle || capture_.button != *button)
        return TapVerdict::pass;
    return follow(event, isButtonUp(event.type));
}

TapVerdict MouseGestureTap::handleKey(const SystemValues::Event &event) {
    // Cancelled counts as well, so Escape is still swallowed while the button of an abandoned
    // stroke is held.
    if (state() == State::idle ||
        event.integerField(SystemValues::EventField::KeyboardKeycode) != SystemValues::KeyCode::Escape)
        return TapVerdict::pass;
    cancelCapture("escape");
    feedback(escapeFeedback);
    return TapVerdict::swallow;
}

TapVerdict MouseGestureTap::press(const SystemValues::Event &event, MouseGestureButton button) {
    if (state() != State::idle && capture_.button != button) {
        // The running capture ends at the release of its own button.
        cancelCapture("otherButton");
        // The second button's release also passes, as it differs from capture_.button, so the
        // application sees a whole click.
        return TapVerdict::pass;
    }
    if (state() != State::idle) {
        // Its release was never seen.
        cancelCapture("buttonDown");
        enter(State::idle, "buttonDown");
    }
    const auto front = desktop_.workspace().frontmostApplication();
    if (!qualifies(event, button, front))
        return TapVerdict::pass;
    // Keeps a copy of the press event for replay(), and the application and modifiers of this
    // moment: changing modifiers during the stroke does not change which rules apply.
    capture_ = Capture{button,
                       front,
                       event,
                       desktop_.clock().uptime(),
                       event.flags & SystemValues::EventFlag::ModifierMask,
                       {pointOf(event.location)}};
    log_.debug("event=captureStarted button=%{public}d", button.rawValue());
    enter(State::pressed, "buttonDown");
    return TapVerdict::swallow;
}

// The cheap checks first: the window list is read only for a press that has rules.
bool MouseGestureTap::qualifies(const SystemValues::Event &event, MouseGestureButton button,
                                const Platform::ApplicationRef &front) {
    if (!enabled_ || !configuration_.enabled || !front)
        return false;
    const auto modifiers = event.flags & SystemValues::EventFlag::ModifierMask;
    if (!configuration_.hasRules(front->bundleIdentifier().value_or(""), button, modifiers))
        return false;
    const bool own = isOwnApplication(front);
    // In this program's own windows, practice mode and shortcut recording need the raw presses, so
    // neither starts a capture.
    if (own && practiceMode_)
        return false;
    if (own && outputs_.isRecordingShortcut && outputs_.isRecordingShortcut())
        return false;
    return pointerIsInFrontApp(event.location, front->processIdentifier());
}

bool MouseGestureTap::isOwnApplication(const Platform::ApplicationRef &application) const {
    // The first test matters: two missing identifiers compare equal, and an application without
    // one would otherwise pass for our own.
    return ownBundleIdentifier_ && application->bundleIdentifier() == ownBundleIdentifier_;
}

// Layer-0 windows alone decide: the menu bar, floating panels and the trail never do.
bool MouseGestureTap::pointerIsInFrontApp(SystemValues::Point point, pid_t pid) {
    auto *list = desktop_.windowList();
    const auto windows = list ? list->onScreenWindows(true) : std::nullopt;
    if (!windows)
        return false;
    // The first layer-0 window containing the point settles it, even when the front application
    // has another beneath. This relies on the list running front to back.
    for (const auto &window : *windows)
        if (window.layer == 0 && window.bounds && window.bounds->contains(point))
            return window.ownerPid == pid;
    return false;
}

TapVerdict MouseGestureTap::follow(SystemValues::Event &event, bool released) {
    // Checked before the release is handled, so a stroke released after the time limit ends as
    // cancelled and runs no action.
    if (const auto cause = cancelCause())
        cancelCapture(*cause);
    collect(event.location);
    if (released) {
        release(event);
        return TapVerdict::swallow;
    }
    // Before drawing starts, after a cancel or with the trail switched off, the empty list keeps
    // the trail hidden.
    trace(state() == State::drawing && configuration_.showTrail ? capture_.points : Points{});
    return TapVerdict::swallow;
}

std::optional<std::string_view> MouseGestureTap::cancelCause() const {
    if (!enabled_ || !configuration_.enabled)
        return "disabled";
    if (capture_.app->isTerminated())
        return "applicationQuit";
    const auto front = desktop_.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != capture_.app->processIdentifier())
        return "frontChanged";
    if (desktop_.clock().uptime() - capture_.began > timeLimit)
        return "timeLimit";
    return std::nullopt;
}

void MouseGestureTap::collect(SystemValues::Point location) {
    auto &capture = capture_;
    const auto point = pointOf(location);
    // Measured from the press point: with a minimum of 20, a pointer 12 away stays pressed and one
    // 20 away starts drawing. Moving back does not undo it, and a cancelled stroke cannot resume.
    if (state() == State::pressed &&
        point.distanceTo(capture.points.front()) >= configuration_.minimumDistance)
        enter(State::drawing, "drag");
    // Measured from the last kept point, so slow movement still adds up. press() stores the first
    // point, so the list is not empty here.
    if (point.distanceTo(capture.points.back()) < pointSpacing)
        return;
    if (capture.points.size() >= pointLimit)
        cancelCapture("pointLimit");
    else
        capture.points.push_back(point);
}

void MouseGestureTap::release(SystemValues::Event &event) {
    // Taken out first because entering idle clears capture_. The outputs then run with the state
    // already idle, so one that calls back into the tap finds no stroke to cancel.
    Capture capture = std::move(capture_);
    const State ended = enter(State::idle, "buttonUp");
    trace({});
    if (ended == State::cancelled)
        feedback(cancelledFeedback);
    else if (ended == State::drawing)
        resolve(capture);
    else
        replay(capture, event);
}

// The application gets the click after the release: both events go round again, marked.
void MouseGestureTap::replay(Capture &capture, SystemValues::Event &up) {
    capture.down.setIntegerField(SystemValues::EventField::SourceUserData,
                                 Platform::EventMarker::ClickReplay);
    up.setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::ClickReplay);
    // The press must go before the release. follow() swallows the original release, so the
    // application receives one of each.
    desktop_.events().post(SystemValues::TapPoint::Session, capture.down);
    desktop_.events().post(SystemValues::TapPoint::Session, up);
    log_.debug("event=clickReplayed");
}

void MouseGestureTap::resolve(const Capture &capture) {
    const auto rule = configuration_.resolve(capture.app->bundleIdentifier().value_or(""), capture.button,
                                             capture.points, capture.modifiers);
    if (!rule) {
        feedback(unmatchedFeedback);
        return;
    }
    feedback(rule->gestureLabel() + " → " + rule->name);
    // The target is the application that was in front at the press. Feedback goes out first, so a
    // later message about the action can replace it.
    if (outputs_.onAction)
        outputs_.onAction(*rule, TargetApplication::of(*capture.app));
}

} // namespace Tavrin
