#include "Tavrin/Pointer/MouseGestureTap.h"

#include "Platform/EventConstants.h"
#include "Platform/OwnEventMarkers.h"

#include <array>
#include <utility>

namespace Tavrin {

namespace {

using Platform::TapVerdict;
using Sorvik::MouseGestureButton;
namespace EventType = Platform::EventType;
namespace EventField = Platform::EventField;

constexpr std::uint64_t eventMask =
    Platform::eventMaskBit(EventType::RightMouseDown) | Platform::eventMaskBit(EventType::RightMouseUp) |
    Platform::eventMaskBit(EventType::RightMouseDragged) | Platform::eventMaskBit(EventType::OtherMouseDown) |
    Platform::eventMaskBit(EventType::OtherMouseUp) | Platform::eventMaskBit(EventType::OtherMouseDragged) |
    Platform::eventMaskBit(EventType::KeyDown);

bool isButtonDown(std::uint32_t type) {
    return type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
}

bool isButtonUp(std::uint32_t type) {
    return type == EventType::RightMouseUp || type == EventType::OtherMouseUp;
}

Sorvik::MousePoint pointOf(Platform::Point location) {
    return {location.x, location.y};
}

// In the order of `MouseGestureTap::State`.
constexpr std::array stateNames{"idle", "pressed", "drawing", "cancelled"};
static_assert(stateNames.size() == static_cast<std::size_t>(MouseGestureTap::State::cancelled) + 1);

const char *stateName(MouseGestureTap::State state) {
    return stateNames[static_cast<std::size_t>(state)];
}

} // namespace

std::shared_ptr<MouseGestureTap> MouseGestureTap::create(Platform::Desktop &desktop) {
    return std::shared_ptr<MouseGestureTap>(new MouseGestureTap(desktop));
}

MouseGestureTap::MouseGestureTap(Platform::Desktop &desktop)
    : desktop_(desktop), ownBundleIdentifier_(desktop.workspace().ownBundleIdentifier()),
      log_(desktop.logging(), ownBundleIdentifier_.value_or(""), logCategory),
      tap_(desktop.tapOrder(), Platform::TapRole::mouseGesture, eventMask, log_) {}

MouseGestureTap::~MouseGestureTap() = default;

// ---- lifecycle and switches ----

void MouseGestureTap::start() {
    const bool trusted = desktop_.trust().isProcessTrusted();
    if (!trusted || tap_.isStale())
        stop();
    if (!trusted)
        return;
    std::weak_ptr<MouseGestureTap> weak = weak_from_this();
    tap_.install([weak](Platform::Event &event) {
        auto self = weak.lock();
        return self ? self->handle(event) : TapVerdict::pass;
    });
}

void MouseGestureTap::stop() {
    cancelCapture();
    enter(State::idle);
    tap_.remove();
}

bool MouseGestureTap::isListening() const {
    return tap_.isListening();
}

void MouseGestureTap::setConfiguration(Sorvik::MouseGestureConfiguration configuration) {
    if (configuration == configuration_)
        return;
    configuration_ = std::move(configuration);
    cancelCapture();
}

void MouseGestureTap::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled)
        cancelCapture();
}

void MouseGestureTap::setPracticeMode(bool on) {
    practiceMode_ = on;
    if (on)
        cancelCapture();
}

// The capture stays until its button is released, so that the release is swallowed too.
void MouseGestureTap::cancelCapture() {
    if (state_ == State::idle)
        return;
    enter(State::cancelled);
    trace({});
}

MouseGestureTap::State MouseGestureTap::enter(State next) {
    const State from = std::exchange(state_, next);
    if (from != next)
        log_.debug("event=state from=%{public}s to=%{public}s", stateName(from), stateName(next));
    if (next == State::idle)
        capture_ = {};
    return from;
}

void MouseGestureTap::trace(const Points &points) {
    if (onTrace)
        onTrace(points);
}

void MouseGestureTap::feedback(const std::string &text) {
    if (onFeedback)
        onFeedback(text);
}

// ---- the callback ----

TapVerdict MouseGestureTap::handle(Platform::Event &event) {
    if (Platform::isPseudoEventType(event.type)) {
        log_.log("event=tapDisabled type=%{public}u", event.type);
        cancelCapture();
        tap_.reenable();
        return TapVerdict::pass;
    }
    if (event.integerField(EventField::SourceUserData) == Platform::EventMarker::ClickReplay)
        return TapVerdict::pass;
    if (event.type == EventType::KeyDown)
        return handleKey(event);
    const auto button = MouseGestureButton::fromRawValue(event.integerField(EventField::MouseButtonNumber));
    if (!button)
        return TapVerdict::pass;
    if (isButtonDown(event.type))
        return press(event, *button);
    if (state_ == State::idle || capture_.button != *button)
        return TapVerdict::pass;
    return follow(event, isButtonUp(event.type));
}

TapVerdict MouseGestureTap::handleKey(const Platform::Event &event) {
    if (state_ == State::idle || event.integerField(EventField::KeyboardKeycode) != Platform::KeyCode::Escape)
        return TapVerdict::pass;
    cancelCapture();
    feedback(escapeFeedback);
    return TapVerdict::swallow;
}

TapVerdict MouseGestureTap::press(const Platform::Event &event, MouseGestureButton button) {
    if (state_ != State::idle && capture_.button != button) {
        // The running capture ends at the release of its own button.
        cancelCapture();
        return TapVerdict::pass;
    }
    if (state_ != State::idle) {
        // Its release was never seen.
        cancelCapture();
        enter(State::idle);
    }
    const auto front = desktop_.workspace().frontmostApplication();
    if (!qualifies(event, button, front))
        return TapVerdict::pass;
    capture_ = Capture{button,
                       front,
                       event,
                       desktop_.clock().uptime(),
                       event.flags & Platform::EventFlag::ModifierMask,
                       {pointOf(event.location)}};
    log_.debug("event=captureStarted button=%{public}d", button.rawValue());
    enter(State::pressed);
    return TapVerdict::swallow;
}

// The cheap checks first: the window list is read only for a press that has rules.
bool MouseGestureTap::qualifies(const Platform::Event &event, MouseGestureButton button,
                                const Platform::ApplicationRef &front) {
    if (!enabled_ || !configuration_.enabled || !front)
        return false;
    const auto modifiers = event.flags & Platform::EventFlag::ModifierMask;
    if (!configuration_.hasRules(front->bundleIdentifier().value_or(""), button, modifiers))
        return false;
    const bool own = isOwnApplication(front);
    if (own && practiceMode_)
        return false;
    if (own && isRecordingShortcut && isRecordingShortcut())
        return false;
    return pointerIsInFrontApp(event.location, front->processIdentifier());
}

bool MouseGestureTap::isOwnApplication(const Platform::ApplicationRef &application) const {
    return ownBundleIdentifier_ && application->bundleIdentifier() == ownBundleIdentifier_;
}

// Layer-0 windows alone decide: the menu bar, floating panels and the trail never do.
bool MouseGestureTap::pointerIsInFrontApp(Platform::Point point, pid_t pid) {
    auto *list = desktop_.windowList();
    const auto windows = list ? list->onScreenWindows(true) : std::nullopt;
    if (!windows)
        return false;
    for (const auto &window : *windows)
        if (window.layer == 0 && window.bounds && window.bounds->contains(point))
            return window.ownerPid == pid;
    return false;
}

TapVerdict MouseGestureTap::follow(Platform::Event &event, bool released) {
    if (mustCancel())
        cancelCapture();
    collect(event.location);
    if (released) {
        release(event);
        return TapVerdict::swallow;
    }
    trace(state_ == State::drawing && configuration_.showTrail ? capture_.points : Points{});
    return TapVerdict::swallow;
}

bool MouseGestureTap::mustCancel() const {
    if (!enabled_ || !configuration_.enabled || capture_.app->isTerminated())
        return true;
    const auto front = desktop_.workspace().frontmostApplication();
    return !front || front->processIdentifier() != capture_.app->processIdentifier() ||
           desktop_.clock().uptime() - capture_.began > timeLimit;
}

void MouseGestureTap::collect(Platform::Point location) {
    auto &capture = capture_;
    const auto point = pointOf(location);
    if (state_ == State::pressed &&
        point.distanceTo(capture.points.front()) >= configuration_.minimumDistance)
        enter(State::drawing);
    if (point.distanceTo(capture.points.back()) < pointSpacing)
        return;
    if (capture.points.size() >= pointLimit)
        cancelCapture();
    else
        capture.points.push_back(point);
}

void MouseGestureTap::release(Platform::Event &event) {
    Capture capture = std::move(capture_);
    const State ended = enter(State::idle);
    trace({});
    if (ended == State::cancelled)
        feedback(cancelledFeedback);
    else if (ended == State::drawing)
        resolve(capture);
    else
        replay(capture, event);
}

// The application gets the click after the release: both events go round again, marked.
void MouseGestureTap::replay(Capture &capture, Platform::Event &up) {
    capture.down.setIntegerField(EventField::SourceUserData, Platform::EventMarker::ClickReplay);
    up.setIntegerField(EventField::SourceUserData, Platform::EventMarker::ClickReplay);
    desktop_.events().post(Platform::TapPoint::Session, capture.down);
    desktop_.events().post(Platform::TapPoint::Session, up);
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
    if (onAction)
        onAction(*rule, TargetApplication::of(*capture.app));
}

} // namespace Tavrin
