/*
 * Feeds key events from a HID-level tap to the rule engine and turns the answer into a pass or
 * swallow verdict, plus a posted key or a started action. In `route` the first step that claims an
 * event decides: tap notices and the program's own events, the switcher, the Fn companion key,
 * virtual keyboard echoes, the recorder, then the engine. A press that waits for a possible second
 * one is armed by `syncPendingTimer` and delivered by `flushPendingSinglePress`. The engine is
 * touched only under `engineLock_`; output is posted after the lock is released.
 */
#include "Tavrin/Keyboard/KeyboardTap.h"

#include "Tavrin/Keyboard/FunctionRouteReport.h"

#include "Base/Error.h"
#include "Base/StateMachine.h"
#include "Platform/OwnEventMarkers.h"
#include "Platform/RunLoop.h"

#include <algorithm>

namespace Tavrin {

namespace {

using LunketCore::MappedKey;
using LunketCore::Shortcut;
using Platform::TapVerdict;

constexpr const char *ruleReappliedReason = "配置被重新应用";
constexpr const char *recordingReason = "正在录制快捷键";
constexpr const char *fallbackApplicationName = "应用";
// Passed to the switcher while no session is open, so the real table is built only when a session
// needs it.
const SwitcherKeys::ShortcutTable noShortcuts;

// The labels the engine gets with a key: the arrow layer's letters and Fn.
std::string keyName(std::uint16_t keyCode, bool function) {
    if (function)
        return "fn";
    switch (keyCode) {
    case SystemValues::KeyCode::H:
        return "H";
    case SystemValues::KeyCode::J:
        return "J";
    case SystemValues::KeyCode::K:
        return "K";
    case SystemValues::KeyCode::L:
        return "L";
    default:
        return {};
    }
}

using State = KeyboardTap::State;
constexpr Base::StateNames<State, 5> stateNames{{{State::removed, "removed"},
                                                 {State::untrusted, "untrusted"},
                                                 {State::installFailed, "installFailed"},
                                                 {State::installed, "installed"},
                                                 {State::recording, "recording"}}};
// Stops the build when the table no longer ends with `recording`, so a changed order or tail is
// noticed here.
static_assert(stateNames.cases().back() == State::recording);

// The name of a key event, as the cause of a state change.
std::string_view eventName(std::uint32_t type) {
    if (type == SystemValues::EventType::KeyDown)
        return "keyDown";
    if (type == SystemValues::EventType::KeyUp)
        return "keyUp";
    // Any type not matched above is named `systemDefined`.
    return type == SystemValues::EventType::FlagsChanged ? "flagsChanged" : "systemDefined";
}

} // namespace

// The callbacks reach the tap through `weak_from_this`, which is empty unless a `shared_ptr` owns
// the object, so instances have to come from here.
std::shared_ptr<KeyboardTap> KeyboardTap::create(Platform::Desktop &desktop, Outputs outputs,
                                                 Options options) {
    return std::shared_ptr<KeyboardTap>(new KeyboardTap(desktop, std::move(outputs), std::move(options)));
}

// The double-press interval follows the system's double-click interval but never falls below
// `minimumDoublePressInterval`. A runner passed in the options is used as given; otherwise the tap
// makes its own.
KeyboardTap::KeyboardTap(Platform::Desktop &desktop, Outputs outputs, Options options)
    : desktop_(desktop), outputs_(std::move(outputs)),
      ownBundleIdentifier_(desktop.workspace().ownBundleIdentifier()),
      log_(desktop.logging(), ownBundleIdentifier_.value_or(""), logCategory), diagnostics_(log_),
      engine_(std::max(desktop.settings().doubleClickInterval(), minimumDoublePressInterval)),
      timer_(desktop.activities(), desktop.clock(), std::move(options.waiter)),
      state_(stateNames, State::removed, [this](const std::string &line) { log_.debug("%{public}s", line); }),
      runner_(options.runner ? std::move(options.runner) : std::make_shared<ActionRunner>(desktop)),
      priority_(desktop, keyboardEventMask, keyTransitionMask),
      virtualKeyboard_(desktop, ownBundleIdentifier_.value_or("") + ".virtual-keyboard"),
      poster_(desktop.events(), virtualKeyboard_) {}

// Tears down like `stop`, but reports no status and enters no state, as the owner is letting go of
// the tap.
KeyboardTap::~KeyboardTap() {
    if (actionTask_)
        actionTask_->cancel->cancel();
    timer_.clear();
    priority_.stop();
    tap_.remove();
}

// ---- lifecycle ----

void KeyboardTap::start() {
    // `start` may be called repeatedly. A valid tap is kept and at most switched on again, an
    // invalid one is removed and rebuilt, and without the process trust no tap is created.
    virtualKeyboard_.start();
    if (tap_ && tap_->isValid()) {
        if (!tap_->isEnabled()) {
            resetInterruptedAppSwitcher();
            tap_->enable(true);
            diagnostics_.record(KeyboardTapDiagnostics::Event::healthReenabled);
            // Keys may have been released while the tap was off. Without these key-ups the target
            // application could go on seeing a mapped key as down.
            releaseHeldKeys();
        }
        if (outputs_.onStatus)
            outputs_.onStatus(tap_->isEnabled());
        return;
    }
    if (tap_) {
        resetInterruptedAppSwitcher();
        tap_.remove();
    }
    if (!desktop_.trust().isProcessTrusted()) {
        state_.enter(State::untrusted, "start");
        if (outputs_.onStatus)
            outputs_.onStatus(false);
        return;
    }
    // A start that fails to install leaves the observer in place, so this check keeps the next
    // start from registering a second one.
    if (!activationObserver_) {
        std::weak_ptr<KeyboardTap> weak = weak_from_this();
        activationObserver_ = desktop_.workspace().observe(
            Platform::WorkspaceNotification::didActivateApplication,
            [weak](const Platform::ApplicationRef &app) {
                if (auto self = weak.lock())
                    self->applicationDidActivate(app ? app->bundleIdentifier() : std::nullopt);
            });
    }
    const bool installed = installTap("start");
    if (installed)
        keepPriority();
    if (outputs_.onStatus)
        outputs_.onStatus(installed);
}

void KeyboardTap::stop() {
    if (actionTask_)
        actionTask_->cancel->cancel();
    // The running coroutine holds its own reference to the task, so dropping this one is safe for
    // it and leaves room for a new action.
    actionTask_.reset();
    timer_.clear();
    priority_.stop();
    activationObserver_.reset();
    tap_.remove();
    {
        // The timer's callback uses the engine as well and can run on the waiter thread.
        std::lock_guard lock(engineLock_);
        engine_.reset();
    }
    // A leftover entry would make the next tap swallow a press of that key up to and including its
    // release.
    recordedKeys_.clear();
    state_.enter(State::removed, "stop");
    appSwitcherGesture_.reset();
    functionCompanionSuppressionDeadline_ = 0;
    virtualKeyboard_.stop();
    if (outputs_.onStatus)
        outputs_.onStatus(false);
}

// `cause` only labels the state change in the log. The callback holds the tap weakly and passes
// events through once it is gone.
bool KeyboardTap::installTap(std::string_view cause) {
    std::weak_ptr<KeyboardTap> weak = weak_from_this();
    auto tap = desktop_.tapOrder().createTap(Platform::TapRole::keyboard, SystemValues::TapPoint::HID,
                                             SystemValues::TapOptions::Default, keyboardEventMask,
                                             [weak](SystemValues::Event &event) {
                                                 auto self = weak.lock();
                                                 return self ? self->handle(event) : TapVerdict::pass;
                                             });
    if (!tap) {
        diagnostics_.record(KeyboardTapDiagnostics::Event::installFailed);
        state_.enter(State::installFailed, cause);
        return false;
    }
    // Seeds the tracker with Fn's present state, because a tap created while Fn is held has never
    // seen its press.
    functionModifier_.reset((desktop_.events().flagsState(SystemValues::SourceState::HIDSystem) &
                             SystemValues::EventFlag::SecondaryFn) != 0);
    tap_.adopt(std::move(tap));
    diagnostics_.record(KeyboardTapDiagnostics::Event::installed);
    // A rebuild while recording keeps the keys with the recorder.
    if (state_.current() != State::recording)
        state_.enter(State::installed, cause);
    return true;
}

bool KeyboardTap::isListening() const {
    return tap_.isListening();
}

void KeyboardTap::update(const LunketCore::Configuration &configuration) {
    setRules(configuration.rules, configuration.enabled);
}

void KeyboardTap::setRules(std::vector<LunketCore::MappingRule> rules, bool enabled) {
    log_.debug("event=configuration rules=%{public}zu enabled=%{bool,public}d", rules.size(), enabled);
    // A press still waiting belongs to the old rules, so it is dropped instead of being answered
    // by the new ones. This call takes `engineLock_` itself and therefore stays ahead of the lock
    // below.
    cancelPendingSequence(ruleReappliedReason);
    std::lock_guard lock(engineLock_);
    engine_.setRules(std::move(rules));
    engine_.setEnabled(enabled);
    if (!enabled)
        engine_.cancelPending();
}

// ---- the callback ----

TapVerdict KeyboardTap::handle(SystemValues::Event &event) {
    // This one reading serves as the routing time, the base of the companion window and the start
    // of the duration measurement.
    const double start = now();
    const TapVerdict verdict = route(event, start);
    diagnostics_.callbackCompleted(start, now());
    return verdict;
}

// Handles what must not reach the key rules. An empty answer means the event is an ordinary one
// and routing goes on.
std::optional<TapVerdict> KeyboardTap::routeSystemEvents(SystemValues::Event &event) {
    // These are notices, not keys: the system has switched the tap off and it stays off until it
    // is enabled again.
    if (event.type == SystemValues::EventType::TapDisabledByTimeout ||
        event.type == SystemValues::EventType::TapDisabledByUserInput) {
        diagnostics_.record(event.type == SystemValues::EventType::TapDisabledByTimeout
                                ? KeyboardTapDiagnostics::Event::timeoutDisabled
                                : KeyboardTapDiagnostics::Event::inputDisabled);
        resetInterruptedAppSwitcher();
        if (tap_)
            tap_->enable(true);
        // Releases that arrived while the tap was off never reached the engine.
        releaseHeldKeys();
        return TapVerdict::pass;
    }
    // `KeyPoster` marks what it posts. Without this check the output would be mapped again; with
    // one rule from A to B and another from B to A it would circle endlessly.
    if (event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::Keyboard) {
        if (event.type == SystemValues::EventType::KeyDown)
            outputText(false,
                       "CGEvent 已进入事件流 · keyCode " +
                           std::to_string(event.integerField(SystemValues::EventField::KeyboardKeycode)));
        return TapVerdict::pass;
    }
    if (auto swallow = routeAppSwitcher(event))
        return *swallow ? TapVerdict::swallow : TapVerdict::pass;
    return std::nullopt;
}

std::optional<KeyboardTap::Input> KeyboardTap::readInput(const SystemValues::Event &event) {
    const auto keyCode =
        static_cast<std::uint16_t>(event.integerField(SystemValues::EventField::KeyboardKeycode));
    // Plain key events carry their direction in the type. The two other types do not, so below the
    // direction is read from the Fn flag.
    if (event.type != SystemValues::EventType::FlagsChanged &&
        event.type != SystemValues::EventType::SystemDefined)
        return Input{keyCode, event.type == SystemValues::EventType::KeyDown, false};
    const bool functionDown = (event.flags & SystemValues::EventFlag::SecondaryFn) != 0;
    if (!functionModifier_.canonicalKeyCode(keyCode, functionDown, true))
        return std::nullopt; // modifier changes other than Fn never reach the engine
    if (functionDown && outputs_.onFunctionEvent)
        outputs_.onFunctionEvent(keyCode, event.type);
    // Whatever raw code reported the change, the engine sees the single code `Function`, so press
    // and release match.
    return Input{SystemValues::KeyCode::Function, functionDown, true};
}

TapVerdict KeyboardTap::route(SystemValues::Event &event, double start) {
    if (auto verdict = routeSystemEvents(event))
        return *verdict;
    const auto rawKeyCode =
        static_cast<std::uint16_t>(event.integerField(SystemValues::EventField::KeyboardKeycode));
    // An Fn event opens a window of `companionWindow` from its own time, the end included. Presses
    // and releases of the companion key inside it are swallowed, so one Fn press does not act as
    // two keys.
    if (rawKeyCode == companionKeyCode &&
        (event.type == SystemValues::EventType::KeyDown || event.type == SystemValues::EventType::KeyUp) &&
        start <= functionCompanionSuppressionDeadline_)
        return TapVerdict::swallow;
    const auto input = readInput(event);
    if (!input)
        return TapVerdict::pass;
    // Fn sent through the virtual keyboard comes back here as an input event, so it is recognised
    // by key and direction. It has to pass before the engine, which would otherwise map it a
    // second time.
    if (virtualKeyboard_.consumesExpectedEvent(input->keyCode, input->keyDown)) {
        if (input->keyDown)
            outputText(false, "虚拟 HID Fn 已进入事件流");
        return TapVerdict::pass;
    }
    if (input->function)
        functionCompanionSuppressionDeadline_ = start + companionWindow;
    const Shortcut shortcut(input->keyCode, event.flags & Shortcut::modifierMask,
                            keyName(input->keyCode, input->function));
    const auto front = desktop_.workspace().frontmostApplication();
    // Checked before `recordingOn`, because recording may end on the press itself. The release
    // still has to be swallowed then, as no application saw the press; repeats in between go the
    // same way.
    if (recordedKeys_.contains(input->keyCode)) {
        if (!input->keyDown)
            recordedKeys_.erase(input->keyCode);
        return TapVerdict::swallow;
    }
    if (recordingOn(front))
        return routeToRecorder(event, *input);
    // The state returns to `installed` with the first key routed after recording ends, not at the
    // moment it ends.
    if (state_.current() == State::recording)
        state_.enter(State::installed, eventName(event.type));

    const bool repeat = event.integerField(SystemValues::EventField::KeyboardAutorepeat) != 0;
    const auto bundleID = front ? front->bundleIdentifier() : std::nullopt;
    std::optional<double> pendingBefore;
    std::optional<MappedKey> result;
    {
        // The pending time is read in the same lock and before `route`, since routing this key may
        // settle or replace the pending press.
        std::lock_guard lock(engineLock_);
        pendingBefore = engine_.pendingTime();
        result =
            engine_.route(shortcut, input->keyDown, repeat,
                          bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt, false, start);
    }
    // Both branches bring the timer in line with the engine; for Fn, `reportFunctionRoute` does
    // it.
    if (input->function)
        reportFunctionRoute(*input, result, front, pendingBefore, start);
    else
        syncPendingTimer();
    return applyResult(event, *input, shortcut, result, front);
}

// Needs an open recorder, this program active, and its bundle identifier on the frontmost
// application. Two absent identifiers compare equal.
bool KeyboardTap::recordingOn(const Platform::ApplicationRef &front) const {
    if (!outputs_.isRecordingShortcut || !outputs_.isRecordingShortcut())
        return false;
    const auto current = desktop_.workspace().currentApplication();
    if (!current || !current->isActive())
        return false;
    return (front ? front->bundleIdentifier() : std::nullopt) == ownBundleIdentifier_;
}

TapVerdict KeyboardTap::routeToRecorder(const SystemValues::Event &event, const Input &input) {
    // Keys meant for the recorder must not complete a double press begun before it, nor let its
    // single press fire during recording.
    cancelPendingSequence(recordingReason);
    if (state_.current() != State::recording) {
        state_.enter(State::recording, eventName(event.type));
        // The recorder takes the releases of keys the engine still holds.
        releaseHeldKeys();
    }
    // Releases and repeats are kept from other applications but not recorded, so holding a key
    // records it once.
    if (!input.keyDown || event.integerField(SystemValues::EventField::KeyboardAutorepeat) != 0)
        return TapVerdict::swallow;
    std::optional<SystemValues::Event> source = event;
    // The original event may carry a raw code other than Fn's, so a clean Fn event with the same
    // flags is recorded in its place.
    if (input.function) {
        source = desktop_.events().createKeyboardEvent(nullptr, SystemValues::KeyCode::Function, true);
        if (source) {
            source->type = SystemValues::EventType::FlagsChanged;
            source->flags = event.flags;
        }
    }
    const auto appEvent = source ? desktop_.events().appEvent(*source) : std::nullopt;
    if (appEvent) {
        // Only a press that could be handed over is remembered; `route` erases it again on the
        // release.
        recordedKeys_.insert(input.keyCode);
        if (outputs_.recordShortcut)
            outputs_.recordShortcut(*appEvent);
    }
    return TapVerdict::swallow;
}

void KeyboardTap::reportFunctionRoute(const Input &input, const std::optional<MappedKey> &result,
                                      const Platform::ApplicationRef &front,
                                      std::optional<double> pendingBefore, double now) {
    if (input.keyDown && outputs_.onFunctionRoute)
        outputs_.onFunctionRoute(result.has_value(), front ? front->localizedName() : std::nullopt);
    // Takes `engineLock_` itself, so it stays outside the lock below, and it runs first so that
    // the report shows the state after it.
    syncPendingTimer();
    FunctionRouteReport report{input.keyDown, result ? &*result : nullptr, pendingBefore, false, 0, now};
    {
        std::lock_guard lock(engineLock_);
        report.pendingNow = engine_.pendingTime().has_value();
        report.interval = engine_.doublePressInterval();
    }
    stateText(report.text());
}

// Passes the original event only when no rule matched. A matched event is always swallowed, since
// its replacement, its action or a later decision stands in for it.
TapVerdict KeyboardTap::applyResult(const SystemValues::Event &event, const Input &input,
                                    const Shortcut &shortcut, const std::optional<MappedKey> &result,
                                    const Platform::ApplicationRef &front) {
    const std::string appName = applicationName(front);
    if (!result) {
        // Only keys that `keyName` labels, Fn and H, J, K and L, are reported as unmatched, so
        // ordinary typing produces no message.
        if (input.keyDown && !shortcut.keyLabel().empty() && outputs_.onMapping)
            outputs_.onMapping(appName + "：收到 " + shortcut.display() + " · 未匹配启用的规则");
        return TapVerdict::pass;
    }
    if (result->suppressOutput)
        return TapVerdict::swallow;
    const auto &rule = result->rule();
    if (!KeyPoster::sendsKeys(rule)) {
        // One action runs at a time: while `actionTask_` is set, another matching press is
        // swallowed without starting anything.
        if (result->executeAction && !actionTask_ && front)
            startAction(*result, front);
        return TapVerdict::swallow;
    }
    if (input.keyDown) {
        if (outputs_.onMapping)
            outputs_.onMapping(appName + "：" + shortcut.display() + " → " + result->shortcut.display() +
                               " · 已转换");
        if (input.function && rule.effectiveTrigger() == LunketCore::KeyboardTrigger::doublePress)
            outputText(true, "双击成立 · 请求发送 " + result->shortcut.display());
    }
    // Presses, repeats and releases all come through here with the original's repeat value and
    // time, so the replacement follows the physical key.
    poster_.post(result->shortcut, input.keyDown,
                 event.integerField(SystemValues::EventField::KeyboardAutorepeat), event.timestamp);
    return TapVerdict::swallow;
}

// ---- posting ----

void KeyboardTap::releaseHeldKeys() {
    // The answers are taken out under the lock and posted after it, so posting does not hold up
    // others waiting for the engine.
    std::vector<MappedKey> held;
    {
        std::lock_guard lock(engineLock_);
        held = engine_.takeHeld();
    }
    poster_.releaseHeld(held);
}

// ---- actions ----

void KeyboardTap::startAction(const MappedKey &mapped, const Platform::ApplicationRef &front) {
    auto task = std::make_shared<ActionTask>();
    // Set before the hop to the main thread, so a second press arriving before the action begins
    // already finds it busy.
    actionTask_ = task;
    std::weak_ptr<KeyboardTap> weak = weak_from_this();
    // Shares ownership of the rule, so it outlives a `setRules` that replaces the list while the
    // action runs.
    const auto rule = mapped.sharedRule();
    const auto target = TargetApplication::of(*front);
    Platform::RunLoop::performOnMain([weak, task, rule, target] {
        // The coroutine takes everything as parameters, which are copied into its frame. Captures
        // would live in the lambda object, which is gone once the first suspension returns to the
        // caller.
        auto body = [](std::weak_ptr<KeyboardTap> weak, std::shared_ptr<ActionTask> task,
                       std::shared_ptr<const LunketCore::MappingRule> rule,
                       TargetApplication target) -> QCoro::Task<void> {
            // This strong reference lasts until the coroutine ends, so the tap cannot be destroyed
            // during the action.
            auto self = weak.lock();
            if (!self || task->cancel->isCancelled())
                co_return;
            const auto action = rule->effectiveAction();
            std::optional<std::string> message;
            try {
                co_await self->runner_->run(action, target, Shortcut(), rule->resource,
                                            rule->applicationBundleID, rule->hideOnRepeat.value_or(false),
                                            task->cancel);
                // A cancelled run throws `Cancellation`, leaves `message` empty and so ends
                // silently; other errors become a message.
                message = std::string(action.title()) + " · 已执行";
            } catch (const Base::Cancellation &) {
            } catch (const Base::Error &error) {
                message = "执行失败：" + error.description();
            } catch (const std::exception &error) {
                message = std::string("执行失败：") + error.what();
            }
            if (message && self->outputs_.onMapping && !task->cancel->isCancelled())
                self->outputs_.onMapping(*message);
            // After a `stop` the member may already be empty or hold a newer task, which this run
            // must not clear.
            if (self->actionTask_ == task)
                self->actionTask_.reset();
        };
        // The returned task is dropped on purpose: a QCoro task starts at once and continues
        // without its handle.
        body(weak, task, rule, target);
    });
}

std::string KeyboardTap::applicationName(const Platform::ApplicationRef &application) const {
    const auto name = application ? application->localizedName() : std::nullopt;
    return name.value_or(fallbackApplicationName);
}

void KeyboardTap::stateText(const std::string &text) const {
    if (outputs_.onFunctionState)
        outputs_.onFunctionState(text);
}

void KeyboardTap::outputText(bool requested, const std::string &text) const {
    if (outputs_.onFunctionOutput)
        outputs_.onFunctionOutput(requested, text);
}

// ---- the switcher's fallback ----

void KeyboardTap::resetInterruptedAppSwitcher() {
    // The gesture is reset even without a session. An open session is cancelled as well, because
    // the Command release that would close it may have passed unseen.
    appSwitcherGesture_.reset();
    if (appSwitcherEnabled && outputs_.isAppSwitcherSessionOpen && outputs_.isAppSwitcherSessionOpen() &&
        outputs_.onAppSwitcherInput)
        outputs_.onAppSwitcherInput(VontrelCore::KeyboardGesture::Action::cancel());
}

const SwitcherKeys::ShortcutTable &KeyboardTap::appSwitcherShortcuts() {
    // Built on first use and then kept, so later keys do not query the input sources again.
    if (!appSwitcherShortcuts_)
        appSwitcherShortcuts_ = SwitcherKeys::shortcutTable(desktop_.inputSources());
    return *appSwitcherShortcuts_;
}

// True swallows the event, false passes it and ends routing, and an empty answer leaves it to the
// later steps.
std::optional<bool> KeyboardTap::routeAppSwitcher(const SystemValues::Event &event) {
    if (!appSwitcherEnabled)
        return std::nullopt;
    if (event.type == SystemValues::EventType::KeyUp)
        return appSwitcherGesture_.keyUp(event.integerField(SystemValues::EventField::KeyboardKeycode))
                   ? std::optional(true)
                   : std::nullopt;
    if (event.type == SystemValues::EventType::KeyDown) {
        const bool open = outputs_.isAppSwitcherSessionOpen && outputs_.isAppSwitcherSessionOpen();
        // The gesture may consume a key without producing an action, so the two results are
        // handled separately.
        const auto [consumed, action] = SwitcherKeys::keyDown(appSwitcherGesture_, event, open,
                                                              open ? appSwitcherShortcuts() : noShortcuts);
        if (action && outputs_.onAppSwitcherInput)
            outputs_.onAppSwitcherInput(*action);
        return consumed ? std::optional(true) : std::nullopt;
    }
    if (SwitcherKeys::isCommandRelease(event)) {
        if (outputs_.onAppSwitcherInput)
            outputs_.onAppSwitcherInput(VontrelCore::KeyboardGesture::Action::release());
        // The release closes the switcher but still passes, so applications do not see Command as
        // held; the engine is skipped.
        return false;
    }
    return std::nullopt;
}

// ---- the double-press decision ----

void KeyboardTap::syncPendingTimer() {
    // Call this after anything that may change the engine's pending press. It copies the deadline
    // under the lock, then clears the timer or schedules it for that time.
    std::optional<double> deadline;
    {
        std::lock_guard lock(engineLock_);
        deadline = engine_.pendingDeadline();
    }
    if (!deadline) {
        timer_.clear();
        return;
    }
    std::weak_ptr<KeyboardTap> weak = weak_from_this();
    timer_.schedule(
        *deadline, [this](long long left) { stateText("已安排超时 · " + std::to_string(left) + "ms"); },
        [weak](double expected) {
            // `expected` is the deadline the timer was set for; the flush uses it to tell a
            // current wait from an outdated one.
            if (auto self = weak.lock())
                self->flushPendingSinglePress(expected);
        });
}

// Ends a wait that saw no second press: asks the engine for the outcome, then replays Fn, starts
// the rule's action or types its target key.
void KeyboardTap::flushPendingSinglePress(double expectedDeadline) {
    // The activity ends when `taken` goes, after the output is out: ending it costs the desktop a
    // message, which the key the user is waiting for should not queue behind.
    const auto taken = timer_.take(expectedDeadline);
    if (!taken)
        return;
    std::optional<MappedKey> outcome;
    {
        std::lock_guard lock(engineLock_);
        // The deadline went through the timer unchanged, so exact comparison works: a callback for
        // 10.5 does nothing if the engine now waits until 11.0. The maximum covers a clock reading
        // slightly early, so 10.499 is handed to the engine as 10.5.
        if (engine_.pendingDeadline() == expectedDeadline)
            outcome = engine_.flushPending(std::max(expectedDeadline, now()));
    }
    if (!outcome) {
        stateText("超时回调执行 · 暂无可输出项");
        // A different press may be pending by now, so the timer is set again for whatever the
        // engine still holds.
        syncPendingTimer();
        return;
    }
    stateText(outcome->replaysInput ? "超时回调执行 · 补发 Fn" : "超时回调执行 · 执行单击规则");
    const auto &rule = outcome->rule();
    // A replay sends the swallowed input itself instead of a rule's target.
    if (outcome->replaysInput) {
        const std::string symbols = outcome->shortcut.display();
        mainQueueMapping([symbols](KeyboardTap &) { return "按一次 " + symbols + " · 已透传"; });
        outputText(true, "单击超时 · 请求补发 Fn");
    } else if (!KeyPoster::sendsKeys(rule)) {
        // The action is started on the main thread, where `actionTask_` is handled. Returning here
        // keeps the key posting below from running too.
        std::weak_ptr<KeyboardTap> weak = weak_from_this();
        Platform::RunLoop::performOnMain([weak, mapped = *outcome] {
            if (auto self = weak.lock())
                self->executePendingAction(mapped);
        });
        return;
    } else {
        // The message is put together later, on the main thread, so it holds a share of the rule
        // and not a reference into `outcome`.
        mainQueueMapping([rule = outcome->sharedRule()](KeyboardTap &self) {
            return self.applicationName(self.desktop_.workspace().frontmostApplication()) + "：" +
                   rule->triggerSummary() + " → " + rule->target.display() + " · 已转换";
        });
    }
    const Shortcut output = outcome->replaysInput ? outcome->shortcut : rule.target;
    // The physical press was swallowed, so the output is a complete press and release with no
    // repeat and no original time.
    poster_.post(output, true, 0, 0);
    poster_.post(output, false, 0, 0);
}

// Both building and delivering the text happen on the main thread, so `message` may use the tap it
// is given. Nothing is reported once the tap is gone.
void KeyboardTap::mainQueueMapping(std::function<std::string(KeyboardTap &)> message) {
    std::weak_ptr<KeyboardTap> weak = weak_from_this();
    Platform::RunLoop::performOnMain([weak, message = std::move(message)] {
        if (auto self = weak.lock(); self && self->outputs_.onMapping)
            self->outputs_.onMapping(message(*self));
    });
}

void KeyboardTap::executePendingAction(const MappedKey &mapped) {
    // Looked up when the wait is over, so the action targets the application in front then, not
    // the one at the first press.
    const auto front = desktop_.workspace().frontmostApplication();
    if (mapped.executeAction && !actionTask_ && front)
        startAction(mapped, front);
}

void KeyboardTap::cancelPendingSequence(const std::string &reason) {
    bool existed;
    {
        std::lock_guard lock(engineLock_);
        // Read before the cancel clears it, so the cancellation text appears only if something was
        // really waiting.
        existed = engine_.pendingTime().has_value();
        engine_.cancelPending();
    }
    timer_.clear();
    if (existed)
        stateText("等待已取消 · " + reason);
}

void KeyboardTap::applicationDidActivate(std::optional<std::string> bundleID) {
    {
        std::lock_guard lock(engineLock_);
        // The change of application may affect what the engine holds pending, so the timer is
        // aligned with it afterwards, outside the lock.
        engine_.applicationDidActivate(bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt);
    }
    syncPendingTimer();
}

// ---- priority ----

void KeyboardTap::keepPriority() {
    std::weak_ptr<KeyboardTap> weak = weak_from_this();
    // The callbacks tell in turn whether there is a tap to guard, rebuild it, and log that
    // rebuilding was suspended. They hold the tap weakly; once it is gone the first answers false
    // and the others do nothing.
    priority_.start({[weak] {
                         auto self = weak.lock();
                         return self && self->tap_;
                     },
                     [weak] {
                         if (auto self = weak.lock())
                             self->rebuildAtTheHead();
                     },
                     [weak] {
                         if (auto self = weak.lock())
                             self->log_.log("event=priorityRebuildSuspended rebuilds=%ld",
                                            self->diagnostics_.rebuildCount());
                     }});
}

void KeyboardTap::restoreTapPriorityIfNeeded() {
    priority_.check();
}

void KeyboardTap::rebuildAtTheHead() {
    diagnostics_.record(KeyboardTapDiagnostics::Event::priorityRebuild);
    // Only the tap is replaced. The engine, the timer and the recorded keys stay, so a pending
    // double press or a held key survives the rebuild.
    tap_.remove();
    // A successful rebuild is not announced, since listening simply continues; only a failure
    // changes the status.
    if (!installTap("tapAdded") && outputs_.onStatus)
        outputs_.onStatus(false);
}

} // namespace Tavrin
