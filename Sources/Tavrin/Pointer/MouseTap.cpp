/*
 * Takes each wheel event in `handle` and either lets it pass, scales it in place, or swallows it
 * and adds its distance to the smoother. In the last case a timer train drains the smoother: each
 * `tick` posts one pixel event stamped with the location and flags of the latest notch. The train
 * ends when the remainder is used up, the front application changes, an event cannot be created,
 * or the tap is stopped or reconfigured.
 */
#include "Tavrin/Pointer/MouseTap.h"

#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Pointer/ScrollEventTransform.h"

#include <algorithm>
#include <cmath>

namespace Tavrin {

namespace {

using Platform::TapVerdict;

double sign(bool reversed) {
    return reversed ? -1.0 : 1.0;
}

double distance(SystemValues::Point a, SystemValues::Point b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

} // namespace

std::shared_ptr<MouseTap> MouseTap::create(Platform::Desktop &desktop, Outputs outputs) {
    return std::shared_ptr<MouseTap>(new MouseTap(desktop, std::move(outputs)));
}

// `log_` is declared before `tap_`, so it is already constructed when it is passed to the tap
// here; keep that order in the class.
MouseTap::MouseTap(Platform::Desktop &desktop, Outputs outputs)
    : desktop_(desktop), outputs_(std::move(outputs)),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""), logCategory),
      tap_(desktop.tapOrder(), Platform::TapRole::wheel, SystemValues::TapPoint::Session,
           SystemValues::eventMaskBit(SystemValues::EventType::ScrollWheel), log_) {}

MouseTap::~MouseTap() {
    stop();
}

// ---- lifecycle ----

void MouseTap::start() {
    const bool trusted = desktop_.trust().isProcessTrusted();
    if (!trusted || tap_.isStale())
        stop();
    if (!trusted)
        return;
    std::weak_ptr<MouseTap> weak = weak_from_this();
    tap_.install([weak](SystemValues::Event &event) {
        auto self = weak.lock();
        return self ? self->handle(event) : TapVerdict::pass;
    });
}

void MouseTap::stop() {
    stopSmoothing();
    tap_.remove();
}

bool MouseTap::isListening() const {
    return tap_.isListening();
}

void MouseTap::setPreferences(const LunketCore::InputPreferences &preferences) {
    log_.debug("event=configuration enabled=%{bool,public}d smooth=%{bool,public}d", preferences.mouseEnabled,
               preferences.smooth);
    preferences_ = preferences;
    // The remainder was scaled with the old speed and direction, so it is dropped rather than
    // played out under the new settings.
    stopSmoothing();
}

// ---- the callback ----

TapVerdict MouseTap::handle(SystemValues::Event &event) {
    // A pseudo event carries no scrolling; it reports that the system switched the tap off.
    // Without the re-enabling below, no further wheel events would arrive.
    if (SystemValues::isPseudoEventType(event.type)) {
        log_.log("event=tapDisabled type=%{public}u", event.type);
        stopSmoothing();
        tap_.reenable();
        return TapVerdict::pass;
    }
    if (passesUntouched(event))
        return TapVerdict::pass;
    // Must come before `add`, because it may clear the smoother and would then erase the new notch
    // as well.
    follow(event);
    if (outputs_.onInput)
        outputs_.onInput(preferences_.smooth ? "鼠标滚轮 → 平滑滚动" : "鼠标滚轮 → 直接滚动");
    const double vertical = sign(preferences_.reverseVertical) * preferences_.speed;
    const double horizontal = sign(preferences_.reverseHorizontal) * preferences_.speed;
    if (!preferences_.smooth) {
        ScrollEventTransform::apply(event, vertical, horizontal);
        return TapVerdict::pass;
    }
    // Axis 2 is horizontal and axis 1 vertical. A notch of 3 lines at speed 1.5 adds 3 * 1.5 * 12
    // = 54 pixels, or -54 when that axis is reversed.
    smoother_.add(
        horizontal * static_cast<double>(event.integerField(SystemValues::EventField::ScrollDeltaAxis2)) *
            pixelsPerLine,
        vertical * static_cast<double>(event.integerField(SystemValues::EventField::ScrollDeltaAxis1)) *
            pixelsPerLine);
    startSmoothing();
    return TapVerdict::swallow;
}

bool MouseTap::passesUntouched(const SystemValues::Event &event) const {
    // The marker identifies the events from `postStep`, which must leave here before `follow`
    // could take them for a new notch.
    return event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::Wheel ||
           !preferences_.enabled || !preferences_.mouseEnabled ||
           event.integerField(SystemValues::EventField::ScrollIsContinuous) != 0;
}

// A notch for another application, or far from the last one, starts afresh.
void MouseTap::follow(const SystemValues::Event &event) {
    const auto front = frontProcess();
    // A move of 60 right and 60 down is about 85 points, over the limit of 80, so the old
    // remainder is dropped.
    if (front != target_ || distance(event.location, location_) > jumpDistance)
        smoother_.reset();
    target_ = front;
    location_ = event.location;
    flags_ = event.flags;
}

// Empty when no application is in front; two empty results compare equal, so that alone does not
// end a train.
std::optional<pid_t> MouseTap::frontProcess() {
    const auto front = desktop_.workspace().frontmostApplication();
    return front ? std::optional(front->processIdentifier()) : std::nullopt;
}

// ---- smoothing ----

void MouseTap::startSmoothing() {
    // A running train needs no restart: its next tick takes its step from the remainder that
    // already includes the new notch.
    if (train_)
        return;
    train_.emplace();
    train_->timer.reset(new QTimer);
    train_->timer->setSingleShot(true);
    train_->timer->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<MouseTap> weak = weak_from_this();
    QObject::connect(train_->timer.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
    // Set before `armTimer`, which computes every due time from it.
    train_->start = std::chrono::steady_clock::now();
    armTimer();
    log_.debug("event=smoothingStarted");
}

void MouseTap::stopSmoothing() {
    // Cleared even without a train, since callers rely on this to forget the remainder and the
    // target.
    target_.reset();
    smoother_.reset();
    if (!train_)
        return;
    train_.reset();
    log_.debug("event=smoothingStopped");
}

void MouseTap::Train::DeleteLater::operator()(QTimer *timer) const {
    // Stopped and disconnected first, so no timeout can reach `tick` between now and the deferred
    // deletion.
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
}

void MouseTap::armTimer() {
    auto &train = *train_;
    // Counting from the start keeps rounding from adding up: tick 1 is due at 8.33 ms and waits 9;
    // if it fires on time, tick 2, due at 16.67 ms, waits only 8.
    const auto due = train.start + ++train.ticks * tickPeriod;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    // A tick that is already overdue gives a negative wait, which becomes 0 so that the train
    // catches up.
    train.timer->start(std::max(wait, std::chrono::milliseconds(0)));
}

void MouseTap::tick() {
    // Checked before a step is taken, so the rest of a scroll is not delivered to an application
    // that has just come to the front.
    if (frontProcess() != target_) {
        stopSmoothing();
        return;
    }
    const auto step = smoother_.next(preferences_.smoothing);
    // The order matters: an empty step is never posted, and rest is tested only after posting, so
    // the final step still goes out.
    if (step == ScrollSmoother::Step{} || !postStep(step) || smoother_.atRest()) {
        stopSmoothing();
        return;
    }
    armTimer();
}

bool MouseTap::postStep(ScrollSmoother::Step step) {
    // The vertical delta comes first in this call, hence y before x.
    auto event =
        desktop_.events().createScrollEvent(nullptr, SystemValues::ScrollUnit::Pixel, step.y, step.x);
    if (!event)
        return false;
    event->location = location_;
    event->flags = flags_;
    event->setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Wheel);
    desktop_.events().post(SystemValues::TapPoint::Session, *event);
    return true;
}

} // namespace Tavrin
