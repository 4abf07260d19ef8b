/*
 * Decides on the input thread which key events to swallow for the switcher and queues the
 * resulting actions to the main thread. start() is the one path for first installation, revival
 * and replacement: it settles secure input, then the existing tap, then trust, and only then
 * installs. handle() works out a verdict and actions under lock_, post() queues them, and
 * delivered() passes them to the owner and corrects the session belief. Both threads share that
 * belief, the pending count and the generation. lock_ must be free before calling enter(),
 * currentTap(), removeTap() or interruptInput(), because each takes it.
 */
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include "Platform/OwnEventMarkers.h"

namespace Tavrin {

namespace {

using State = ApplicationSwitcherTap::State;
constexpr Base::StateNames<State, 5> stateNames{{{State::stopped, "stopped"},
                                                 {State::waiting, "waiting"},
                                                 {State::installFailed, "installFailed"},
                                                 {State::pausedForSecureInput, "pausedForSecureInput"},
                                                 {State::running, "running"}}};
// Stops the build when the table's last entry is not running, so adding or reordering states here
// has to be deliberate.
static_assert(stateNames.cases().back() == State::running);

} // namespace

std::shared_ptr<ApplicationSwitcherTap>
ApplicationSwitcherTap::create(Platform::Desktop &desktop, Outputs outputs,
                               std::function<bool()> secureInputEnabled) {
    // The default check captures desktop by reference, so the desktop must outlive the tap, as
    // desktop_ already requires.
    if (!secureInputEnabled)
        secureInputEnabled = [&desktop] { return desktop.inputSources().isSecureEventInputEnabled(); };
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required all the same: weak_from_this() yields an empty pointer without it, and each
    // callback would then do nothing.
    return std::shared_ptr<ApplicationSwitcherTap>(
        new ApplicationSwitcherTap(desktop, std::move(outputs), std::move(secureInputEnabled)));
}

// The state's log callback writes through log_, so log_ has to stay declared before state_. The
// shortcut table read here is replaced at each installation.
ApplicationSwitcherTap::ApplicationSwitcherTap(Platform::Desktop &desktop, Outputs outputs,
                                               std::function<bool()> secureInputEnabled)
    : desktop_(desktop), outputs_(std::move(outputs)), secureInputEnabled_(std::move(secureInputEnabled)),
      log_(desktop.logging(), desktop.workspace().ownBundleIdentifier().value_or(""), logCategory),
      state_(stateNames, State::stopped, [this](const std::string &line) { log_.debug("%{public}s", line); }),
      shortcuts_(SwitcherKeys::shortcutTable(desktop.inputSources())),
      priority_(desktop, eventMask, eventMask), eventLoop_(threadName) {}

// The last shared_ptr is gone by now, so queued calls and timer callbacks find their weak pointer
// expired. stop() can still call onSecureInputChange(false) from here, so whatever that callback
// uses must still be alive.
ApplicationSwitcherTap::~ApplicationSwitcherTap() {
    stop();
}

// ---- lifecycle (main thread) ----

// Every question to the desktop below is asked without the lock: the input thread needs it to
// answer its tap, and an answer that stalls here would let the system time the tap out.
bool ApplicationSwitcherTap::start() {
    return start("start");
}

bool ApplicationSwitcherTap::start(std::string_view cause) {
    // Comes before every early return, so a start that fails for lack of trust, a failed creation
    // or secure input is tried again at the next check.
    startHealthCheck();
    if (refreshSecureInputState())
        return false;
    // A valid tap is kept and at most switched on again; only a missing or invalid one goes on to
    // a new installation.
    if (const auto current = currentTap()) {
        if (current->isValid()) {
            if (!current->isEnabled()) {
                // Key events may have been missed while the tap was off, so gesture and session
                // are reset before new ones arrive.
                interruptInput();
                current->enable(true);
            }
            return current->isEnabled();
        }
        interruptInput();
    }
    // Also clears an invalid tap out of tap_, so when trust is missing below, currentTap() answers
    // null and not a dead tap.
    removeTap();
    if (!desktop_.trust().isProcessTrusted()) {
        // No creation was tried: a run of failures goes on.
        if (state_.current() != State::installFailed)
            enter(State::waiting, cause);
        return false;
    }
    const auto tap = installTap(cause);
    if (!tap)
        return false;
    // Runs after each new installation, not when an existing tap is revived.
    keepPriority();
    return tap->isEnabled();
}

// The cancel is collected under the lock and posted after it, since post() must not run with lock_
// held.
void ApplicationSwitcherTap::interruptInput() {
    Deliveries cancel;
    {
        std::lock_guard lock(lock_);
        resetInterruptedInput(cancel);
    }
    post(std::move(cancel));
}

std::shared_ptr<Platform::EventTap> ApplicationSwitcherTap::installTap(std::string_view cause) {
    // A layout change takes effect with every new tap.
    auto shortcuts = SwitcherKeys::shortcutTable(desktop_.inputSources());
    // Weak because this object owns the tap and the tap owns the callback; a shared pointer here
    // would form a cycle and neither would be freed. Once the object is gone the callback passes
    // events through.
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    auto tap = desktop_.tapOrder().createTap(
        Platform::TapRole::applicationSwitcher, SystemValues::TapPoint::HID,
        SystemValues::TapOptions::Default, eventMask, [weak](SystemValues::Event &event) {
            auto self = weak.lock();
            return self && self->handle(event) ? Platform::TapVerdict::swallow : Platform::TapVerdict::pass;
        });
    if (!tap) {
        // enter() returns the state it left, so only the first failure of a run is logged: waiting
        // to installFailed logs, installFailed to installFailed does not.
        if (enter(State::installFailed, cause) != State::installFailed)
            log_.log("event=installFailed");
        return nullptr;
    }
    {
        // Stored before the tap is attached and enabled, so the first callback already finds the
        // new shortcuts, and a disable notice finds the tap to switch on again.
        std::lock_guard lock(lock_);
        shortcuts_ = std::move(shortcuts);
        tap_.hold(tap);
    }
    log_.log("event=installed");
    tap->attach(eventLoop_);
    tap->enable(true);
    enter(State::running, cause);
    return tap;
}

// Returns a shared copy, so the caller can question the tap without the lock even if tap_ is
// emptied meanwhile.
std::shared_ptr<Platform::EventTap> ApplicationSwitcherTap::currentTap() const {
    std::lock_guard lock(lock_);
    return tap_.tap();
}

void ApplicationSwitcherTap::removeTap() {
    Platform::ActiveTap tap;
    {
        std::lock_guard lock(lock_);
        tap = std::move(tap_);
    }
    // Removed here, outside the lock: the input thread needs it to answer the tap meanwhile.
}

void ApplicationSwitcherTap::stop() {
    {
        // Raising the generation first makes actions already queued for the main thread stale, so
        // none reaches the owner after the stop. The block ends before enter(), which takes the
        // same non-recursive mutex.
        std::lock_guard lock(lock_);
        forgetPendingInput();
    }
    // The state left tells whether the owner was last told that secure input is on; only then is
    // it told that it ended.
    const bool wasSecure = enter(State::stopped, "stop") == State::pausedForSecureInput;
    if (wasSecure && outputs_.onSecureInputChange)
        outputs_.onSecureInputChange(false);
    healthTimer_.reset();
    priority_.stop();
    removeTap();
}

bool ApplicationSwitcherTap::refreshSecureInputState() {
    const bool active = secureInputEnabled_();
    // Acts on a change only: active while paused, or inactive while not paused, returns at once.
    // The state is read without the lock because only the main thread moves it.
    if (active == (state_.current() == State::pausedForSecureInput))
        return active;
    Deliveries cancel;
    {
        std::lock_guard lock(lock_);
        resetInterruptedInput(cancel);
    }
    // The end of secure input leads to waiting, not running. start() goes on to install a tap in
    // the same call; after a direct call, the next start or health check does it.
    enter(active ? State::pausedForSecureInput : State::waiting, "secureInput");
    post(std::move(cancel));
    removeTap();
    log_.log("event=secureInputChanged active=%{bool,public}d", active);
    if (outputs_.onSecureInputChange)
        outputs_.onSecureInputChange(active);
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
            // Goes through the whole of start(), so one tick also notices a change of secure
            // input, revives a disabled tap and retries a failed installation.
            const bool enabled = self->start("healthCheck");
            if (self->outputs_.onHealthCheck)
                self->outputs_.onHealthCheck(enabled);
        }
    });
    healthTimer_->start();
}

ApplicationSwitcherTap::State ApplicationSwitcherTap::state() const {
    std::lock_guard lock(lock_);
    return state_.current();
}

ApplicationSwitcherTap::State ApplicationSwitcherTap::enter(State next, std::string_view cause) {
    // The lambda's scope ends the lock before the transition is logged. std::mutex is not
    // recursive, so a caller already holding lock_ would deadlock here.
    const auto transition = [&] {
        std::lock_guard lock(lock_);
        return state_.move(next, cause);
    }();
    state_.log(transition);
    return transition.from;
}

bool ApplicationSwitcherTap::isEnabled() const {
    const auto tap = currentTap();
    return tap && tap->isEnabled();
}

// ---- the callback (input thread) ----

bool ApplicationSwitcherTap::handle(SystemValues::Event &event) {
    Deliveries out;
    // The system sends these two types in place of a key event when it has switched the tap off.
    // Keys may have been lost, so the input is reset before the tap is enabled again.
    if (event.type == SystemValues::EventType::TapDisabledByTimeout ||
        event.type == SystemValues::EventType::TapDisabledByUserInput) {
        std::shared_ptr<Platform::EventTap> tap;
        {
            std::lock_guard lock(lock_);
            resetInterruptedInput(out);
            tap = tap_.tap();
        }
        post(std::move(out));
        log_.log("event=tapDisabled type=%{public}u", event.type);
        // Null when the main thread has removed the tap in the meantime; it then stays off.
        if (tap)
            tap->enable(true);
        return false;
    }
    // Events carrying the program's own keyboard marker pass through before the gesture sees them,
    // so they change neither the gesture nor the session belief.
    if (event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::Keyboard)
        return false;
    bool drop = false;
    {
        std::lock_guard lock(lock_);
        drop = handleKey(event, out);
    }
    post(std::move(out));
    return drop;
}

bool ApplicationSwitcherTap::handleKey(SystemValues::Event &event, Deliveries &out) {
    if (event.type == SystemValues::EventType::KeyUp)
        return gesture_.keyUp(event.integerField(SystemValues::EventField::KeyboardKeycode));
    if (event.type == SystemValues::EventType::KeyDown) {
        // Swallowing and acting are separate answers: a key can be consumed without producing an
        // action.
        const auto [consume, action] = SwitcherKeys::keyDown(gesture_, event, sessionOpen_, shortcuts_);
        if (action) {
            // The belief changes here at once, not on delivery, because the next key may arrive
            // before the main thread has handled this one.
            if (action->kind() == Action::Kind::cancel)
                sessionOpen_ = false;
            else if (action->kind() == Action::Kind::tab)
                sessionOpen_ = true;
            deliver(*action, out);
        }
        return consume;
    }
    // The belief is cleared with the release, so a second release delivers nothing. The event
    // itself passes, so other programs also see Command go up.
    if (sessionOpen_ && SwitcherKeys::isCommandRelease(event)) {
        sessionOpen_ = false;
        deliver(Action::release(), out);
    }
    return false;
}

// ---- hand-off to the main thread ----

void ApplicationSwitcherTap::deliver(const Action &action, Deliveries &out) {
    // Each count is taken back by one delivered() call or wiped by forgetPendingInput(); an action
    // that skipped this step would upset the balance.
    ++pendingInputs_;
    out.push_back({action, generation_});
}

// Only the input thread hands over its keys' actions, in the order it decided them; a cancel of the
// main thread overtaking one of them starts a new generation, which drops the older action.
void ApplicationSwitcherTap::post(Deliveries deliveries) {
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    for (auto &delivery : deliveries)
        Platform::RunLoop::performOnMain([weak, delivery] {
            if (auto self = weak.lock())
                self->delivered(delivery.action, delivery.generation);
        });
}

void ApplicationSwitcherTap::delivered(const Action &action, std::uint64_t generation) {
    {
        std::lock_guard lock(lock_);
        if (generation != generation_)
            return; // stale: sent before a reset or a stop
    }
    if (outputs_.onInput)
        outputs_.onInput(action);
    // Asked after onInput, so the answer includes what this action did. Without an isSessionOpen
    // callback the session counts as closed.
    const bool open = outputs_.isSessionOpen && outputs_.isSessionOpen();
    std::lock_guard lock(lock_);
    // Checked again because a reset may have come while the owner was handling the action. The
    // count was then restarted for a new generation, and taking one off would corrupt it.
    if (generation != generation_)
        return;
    // The input thread's guesses stand while deliveries are in flight; the main thread's truth
    // replaces them once all were handled (a single-match letter closes the session, say).
    if (--pendingInputs_ == 0)
        sessionOpen_ = open;
}

void ApplicationSwitcherTap::sessionChanged(bool open) {
    std::lock_guard lock(lock_);
    // While actions are in flight the last delivery sets the belief from the main thread's truth.
    if (pendingInputs_ == 0)
        sessionOpen_ = open;
}

void ApplicationSwitcherTap::forgetPendingInput() {
    // Actions queued with generation 7 fail the comparison in delivered() once this is 8. They
    // return there without counting down, which is why the pending count is zeroed here.
    ++generation_;
    pendingInputs_ = 0;
    sessionOpen_ = false;
    gesture_.reset();
}

void ApplicationSwitcherTap::resetInterruptedInput(Deliveries &out) {
    // Read before forgetPendingInput() clears both values. The cancel is made after it and so
    // carries the new generation: at generation 3 with two pending, the result is generation 4
    // with one pending, the cancel.
    const bool interrupted = sessionOpen_ || pendingInputs_ > 0;
    forgetPendingInput();
    // The session can no longer receive its keys: the main thread closes it.
    if (interrupted)
        deliver(Action::cancel(), out);
}

// ---- priority ----

void ApplicationSwitcherTap::keepPriority() {
    std::weak_ptr<ApplicationSwitcherTap> weak = weak_from_this();
    // Gives the priority watch three callbacks: whether a tap is held, how to rebuild it, and what
    // to log when the head stays contested.
    priority_.start({[weak] {
                         auto self = weak.lock();
                         return self && self->currentTap();
                     },
                     [weak] {
                         if (auto self = weak.lock()) {
                             ++self->priorityRebuilds_;
                             // The tap has to go first: start() would find it valid and keep it in
                             // its old place in the list.
                             self->removeTap();
                             self->start("tapAdded");
                         }
                     },
                     [weak] {
                         if (auto self = weak.lock())
                             self->log_.log("event=priorityContested rebuilds=%ld",
                                            static_cast<long>(self->priorityRebuilds_));
                     }});
}

void ApplicationSwitcherTap::restorePriorityIfNeeded() {
    priority_.check();
}

} // namespace Tavrin
