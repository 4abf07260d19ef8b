#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include "Platform/OwnEventMarkers.h"

namespace Tavrin {

namespace {

namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;

} // namespace

std::shared_ptr<ApplicationSwitcherTap>
ApplicationSwitcherTap::create(Platform::Desktop &desktop, std::function<bool()> secureInputEnabled) {
    if (!secureInputEnabled)
        secureInputEnabled = [&desktop] { return desktop.inputSources().isSecureEventInputEnabled(); };
    return std::shared_ptr<ApplicationSwitcherTap>(
        new ApplicationSwitcherTap(desktop, std::move(secureInputEnabled)));
}

ApplicationSwitcherTap::ApplicationSwitcherTap(Platform::Desktop &desktop,
                                               std::function<bool()> secureInputEnabled)
    : desktop_(desktop), secureInputEnabled_(std::move(secureInputEnabled)),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""), logCategory),
      shortcuts_(SwitcherKeys::shortcutTable(desktop.inputSources())), eventLoop_(threadName) {}

ApplicationSwitcherTap::~ApplicationSwitcherTap() {
    stop();
}

// ---- lifecycle (main thread) ----

bool ApplicationSwitcherTap::start() {
    std::lock_guard lock(lock_);
    startHealthCheck();
    if (refreshSecureInputState())
        return false;
    if (tap_ && tap_->isValid()) {
        if (!tap_->isEnabled()) {
            resetInterruptedInput();
            tap_->enable(true);
        }
        return tap_->isEnabled();
    }
    if (tap_)
        resetInterruptedInput();
    removeTap();
    if (!desktop_.trust().isProcessTrusted())
        return false;
    if (!installTap())
        return false;
    observeTapChanges(true);
    return tap_->isEnabled();
}

bool ApplicationSwitcherTap::installTap() {
    // A layout change takes effect with every new tap.
    shortcuts_ = SwitcherKeys::shortcutTable(desktop_.inputSources());
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    auto tap = desktop_.events().createTap(
        Platform::TapPoint::HID, Platform::TapPlacement::Head, Platform::TapOptions::Default, eventMask,
        [weak](Platform::Event &event) {
            auto self = weak.lock();
            return self && self->handle(event) ? Platform::TapVerdict::swallow : Platform::TapVerdict::pass;
        });
    if (!tap) {
        if (!installFailed_)
            log_.log("event=installFailed");
        installFailed_ = true;
        return false;
    }
    installFailed_ = false;
    log_.log("event=installed");
    tap_ = std::move(tap);
    tap_->attach(eventLoop_);
    tap_->enable(true);
    return true;
}

void ApplicationSwitcherTap::removeTap() {
    std::lock_guard lock(lock_);
    if (!tap_)
        return;
    tap_->enable(false);
    tap_->detach();
    tap_->invalidate();
    tap_.reset();
}

void ApplicationSwitcherTap::stop() {
    std::lock_guard lock(lock_);
    ++generation_;
    pendingInputs_ = 0;
    sessionOpen_ = false;
    gesture_.reset();
    if (secureInput_) {
        secureInput_ = false;
        if (onSecureInputChange)
            onSecureInputChange(false);
    }
    healthTimer_.reset();
    observeTapChanges(false);
    removeTap();
}

bool ApplicationSwitcherTap::refreshSecureInputState() {
    std::lock_guard lock(lock_);
    const bool active = secureInputEnabled_();
    if (active != secureInput_) {
        secureInput_ = active;
        resetInterruptedInput();
        removeTap();
        log_.log("event=secureInputChanged active=%{bool,public}d", active);
        if (onSecureInputChange)
            onSecureInputChange(active);
    }
    return active;
}

void ApplicationSwitcherTap::startHealthCheck() {
    if (healthTimer_)
        return;
    healthTimer_ = std::make_unique<QTimer>();
    healthTimer_->setInterval(healthMilliseconds);
    // Coarse: the check only has to come round, not on the dot.
    healthTimer_->setTimerType(Qt::CoarseTimer);
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    QObject::connect(healthTimer_.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) {
            const bool enabled = self->start();
            if (self->onHealthCheck)
                self->onHealthCheck(enabled);
        }
    });
    healthTimer_->start();
}

bool ApplicationSwitcherTap::secureInput() const {
    std::lock_guard lock(lock_);
    return secureInput_;
}

bool ApplicationSwitcherTap::installFailed() const {
    std::lock_guard lock(lock_);
    return installFailed_;
}

bool ApplicationSwitcherTap::isEnabled() const {
    std::lock_guard lock(lock_);
    return tap_ && tap_->isEnabled();
}

// ---- the callback (input thread) ----

bool ApplicationSwitcherTap::handle(Platform::Event &event) {
    std::lock_guard lock(lock_);
    if (event.type == EventType::TapDisabledByTimeout || event.type == EventType::TapDisabledByUserInput) {
        log_.log("event=tapDisabled type=%{public}u", event.type);
        resetInterruptedInput();
        if (tap_)
            tap_->enable(true);
        return false;
    }
    if (event.integerField(EventField::SourceUserData) == Platform::EventMarker::Keyboard)
        return false;
    return handleKey(event);
}

bool ApplicationSwitcherTap::handleKey(Platform::Event &event) {
    if (event.type == EventType::KeyUp)
        return gesture_.keyUp(event.integerField(EventField::KeyboardKeycode));
    if (event.type == EventType::KeyDown) {
        const auto [consume, action] = SwitcherKeys::keyDown(gesture_, event, sessionOpen_, shortcuts_);
        if (action) {
            if (action->kind() == Action::Kind::cancel)
                sessionOpen_ = false;
            else if (action->kind() == Action::Kind::tab)
                sessionOpen_ = true;
            deliver(*action);
        }
        return consume;
    }
    if (sessionOpen_ && SwitcherKeys::isCommandRelease(event)) {
        sessionOpen_ = false;
        deliver(Action::release());
    }
    return false;
}

// ---- hand-off to the main thread ----

void ApplicationSwitcherTap::deliver(const Action &action) {
    ++pendingInputs_;
    const auto generation = generation_;
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    Platform::RunLoop::performOnMain([weak, action, generation] {
        if (auto self = weak.lock())
            self->delivered(action, generation);
    });
}

void ApplicationSwitcherTap::delivered(const Action &action, std::uint64_t generation) {
    {
        std::lock_guard lock(lock_);
        if (generation != generation_)
            return; // stale: sent before a reset or a stop
    }
    if (onInput)
        onInput(action);
    const bool open = isSessionOpen && isSessionOpen();
    std::lock_guard lock(lock_);
    if (generation != generation_)
        return;
    // The input thread's guesses stand while deliveries are in flight; the main thread's truth
    // replaces them once all were handled (a single-match letter closes the session, say).
    if (--pendingInputs_ == 0)
        sessionOpen_ = open;
}

void ApplicationSwitcherTap::resetInterruptedInput() {
    const bool interrupted = sessionOpen_ || pendingInputs_ > 0;
    ++generation_;
    pendingInputs_ = 0;
    sessionOpen_ = false;
    gesture_.reset();
    // The session can no longer receive its keys: the main thread closes it.
    if (interrupted)
        deliver(Action::cancel());
}

// ---- priority ----

void ApplicationSwitcherTap::observeTapChanges(bool on) {
    if (on == observingTapChanges_)
        return;
    observingTapChanges_ = on;
    if (!on) {
        desktop_.notifications().removeObserver(this, tapAddedNotification);
        return;
    }
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    desktop_.notifications().addObserver(this, tapAddedNotification, [weak](const std::string &) {
        Platform::RunLoop::performOnMain([weak] {
            if (auto self = weak.lock())
                self->restorePriorityIfNeeded();
        });
    });
}

void ApplicationSwitcherTap::restorePriorityIfNeeded() {
    std::lock_guard lock(lock_);
    if (!tap_ || !SwitcherKeys::foreignTapAhead(desktop_, eventMask, eventMask))
        return;
    // Another copy of the program answers every rebuild with its own: without a limit the two
    // would rebuild each other's taps forever.
    switch (rebuildLimit_.ask(now())) {
    case PriorityRebuildLimit::Answer::suspended:
        log_.log("event=priorityContested rebuilds=%ld", static_cast<long>(priorityRebuilds_));
        return;
    case PriorityRebuildLimit::Answer::later:
        rebuildLimit_.retryWhenAllowed(now(), [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->restorePriorityIfNeeded();
        });
        return;
    case PriorityRebuildLimit::Answer::rebuild:
        break;
    }
    ++priorityRebuilds_;
    removeTap();
    start();
}

} // namespace Tavrin
