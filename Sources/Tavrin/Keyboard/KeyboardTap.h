#pragma once

#include "Base/StateMachine.h"
#include "LunketCore/Configuration.h"
#include "LunketCore/FunctionModifierTransitionTracker.h"
#include "LunketCore/MappingEngine.h"
#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Platform/Subscription.h"
#include "Platform/TapPriority.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionRunner.h"
#include "Tavrin/Keyboard/DoublePressTimer.h"
#include "Tavrin/Keyboard/KeyPoster.h"
#include "Tavrin/Keyboard/KeyboardTapDiagnostics.h"
#include "Tavrin/Keyboard/SwitcherKeys.h"
#include "Tavrin/Keyboard/VirtualKeyboard.h"
#include "VontrelCore/KeyboardGesture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace Tavrin {

// The run-time spine of keyboard remapping: one active event tap at the head of the HID tap list
// that sees every key of the machine and asks the mapping engine what each becomes. It passes the
// program's own events, re-enables itself when the system switched it off, serves as the
// switcher's fallback input, turns the Fn flag into presses of key 63, hands keys to a shortcut
// recorder, waits for double presses on a thread of its own, and keeps itself in front of foreign
// keyboard taps.
//
// Always held by a `std::shared_ptr` (`create`): timers, threads and observers hold it weakly. The
// destructor removes the tap and its observers.
//
// Threading: the tap callback, `start`, `stop`, `update`, the observers and the action task run on
// the main thread. The double-press waiter thread takes the engine lock and the pending-state lock
// (inside `DoublePressTimer`) one after the other, never together, posts its outputs itself and
// calls `onFunctionState` and `onFunctionOutput`; every other callback runs on the main thread.
class KeyboardTap : public std::enable_shared_from_this<KeyboardTap> {
public:
    static constexpr std::uint64_t keyboardEventMask = SystemValues::EventMask::KeyboardEvents;
    static constexpr std::uint64_t keyTransitionMask = SystemValues::EventMask::KeyTransitions;
    static constexpr double minimumDoublePressInterval = 0.3;
    static constexpr double companionWindow = 0.25;
    static constexpr std::uint16_t companionKeyCode = 179;
    static constexpr const char *logCategory = "keyboard-tap";

    // Where the tap stands; main thread only, every change a debug line naming what moved it.
    // `recording` is `installed` while a shortcut recorder of the program takes the keys instead of
    // the engine.
    enum class State { removed, untrusted, installFailed, installed, recording };

    struct Options {
        // The double-press waiter; the default sleeps a thread of its own.
        DoublePressTimer::Waiter waiter;
        // The process's action runner, shared with its other inputs (one of its own when none).
        std::shared_ptr<ActionRunner> runner;
    };

    // What the tap tells its owner and asks it, given at construction; any may be empty.
    struct Outputs {
        // The application switcher's fallback (while `appSwitcherEnabled`).
        std::function<bool()> isAppSwitcherSessionOpen;
        std::function<void(const VontrelCore::KeyboardGesture::Action &)> onAppSwitcherInput;
        // A shortcut recorder: while `isRecordingShortcut` answers true and the program is in
        // front, every key goes to `recordShortcut` (first key downs only) and is swallowed.
        std::function<bool()> isRecordingShortcut;
        std::function<void(const SystemValues::AppEvent &)> recordShortcut;

        std::function<void(const std::string &)> onMapping;
        std::function<void(std::uint16_t keyCode, std::uint32_t type)> onFunctionEvent;
        std::function<void(bool matched, const std::optional<std::string> &application)> onFunctionRoute;
        std::function<void(bool requested, const std::string &detail)> onFunctionOutput;
        std::function<void(const std::string &)> onFunctionState;
        std::function<void(bool)> onStatus;
    };

    static std::shared_ptr<KeyboardTap> create(Platform::Desktop &desktop, Outputs outputs = {},
                                               Options options = {});
    ~KeyboardTap();
    KeyboardTap(const KeyboardTap &) = delete;
    KeyboardTap &operator=(const KeyboardTap &) = delete;

    // First installation and the health check: re-enables a disabled tap, rebuilds a lost one,
    // installs when trusted. Always ends with `onStatus`.
    void start();
    // Removes the tap and clears every transient state (pending decision, held keys, recorded keys).
    void stop();
    // `cause` names what asked for the tap in the state's log line.
    bool installTap(std::string_view cause = "install");
    // Whether the tap exists and the system reports it enabled.
    bool isListening() const;
    State state() const { return state_.current(); }
    // The tap callback's body; also how a check hands the tap input that never went through the
    // system's event stream.
    Platform::TapVerdict handle(SystemValues::Event &event);

    void update(const LunketCore::Configuration &configuration);
    // Replaces the engine's rules and switch as the keyboard model computes them; switching off
    // also drops the pending press. Cancels a pending decision first, so the two locks are never
    // held together.
    void setRules(std::vector<LunketCore::MappingRule> rules, bool enabled);
    // Reads the engine under its lock.
    template <typename F> auto inspectEngine(F &&read) const {
        std::lock_guard lock(engineLock_);
        return read(engine_);
    }

    // The double-press decision.
    void syncPendingTimer();
    void cancelPendingSequence(const std::string &reason);
    void applicationDidActivate(std::optional<std::string> bundleID);

    // Health and priority: the check a "tap added" notice runs (`Platform::TapPriority`).
    void restoreTapPriorityIfNeeded();
    const KeyboardTapDiagnostics &diagnostics() const { return diagnostics_; }
    // Whether a bare Fn output now comes from the virtual HID keyboard.
    bool virtualKeyboardReady() const { return virtualKeyboard_.isReady(); }

    // The application switcher's fallback.
    bool appSwitcherEnabled = false;
    void resetInterruptedAppSwitcher();

private:
    struct Input {
        std::uint16_t keyCode;
        bool keyDown;
        bool function;
    };
    struct ActionTask {
        std::shared_ptr<Platform::CancelToken> cancel = std::make_shared<Platform::CancelToken>();
    };

    KeyboardTap(Platform::Desktop &desktop, Outputs outputs, Options options);

    Platform::TapVerdict route(SystemValues::Event &event, double start);
    std::optional<Platform::TapVerdict> routeSystemEvents(SystemValues::Event &event);
    std::optional<Input> readInput(const SystemValues::Event &event);
    Platform::TapVerdict routeToRecorder(const SystemValues::Event &event, const Input &input);
    bool recordingOn(const Platform::ApplicationRef &front) const;
    Platform::TapVerdict applyResult(const SystemValues::Event &event, const Input &input,
                                     const LunketCore::Shortcut &shortcut,
                                     const std::optional<LunketCore::MappedKey> &result,
                                     const Platform::ApplicationRef &front);
    void reportFunctionRoute(const Input &input, const std::optional<LunketCore::MappedKey> &result,
                             const Platform::ApplicationRef &front, std::optional<double> pendingBefore,
                             double now);
    std::optional<bool> routeAppSwitcher(const SystemValues::Event &event);
    const SwitcherKeys::ShortcutTable &appSwitcherShortcuts();

    // Posts a key-up for every held output whose release the tap lost.
    void releaseHeldKeys();
    void startAction(const LunketCore::MappedKey &mapped, const Platform::ApplicationRef &front);

    void flushPendingSinglePress(double expectedDeadline);
    void executePendingAction(const LunketCore::MappedKey &mapped);
    void mainQueueMapping(std::function<std::string(KeyboardTap &)> message);
    void stateText(const std::string &text) const;
    void outputText(bool requested, const std::string &text) const;

    // Keeps the tap ahead of foreign key filters from its installation on.
    void keepPriority();
    void rebuildAtTheHead();

    std::string applicationName(const Platform::ApplicationRef &application) const;
    double now() const { return desktop_.clock().uptime(); }

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    std::optional<std::string> ownBundleIdentifier_;
    Platform::Logger log_;
    Platform::ActiveTap tap_;
    KeyboardTapDiagnostics diagnostics_;
    mutable std::mutex engineLock_;
    LunketCore::MappingEngine engine_;
    DoublePressTimer timer_;
    Base::StateMachine<State> state_;
    std::set<std::uint16_t> recordedKeys_;
    std::shared_ptr<ActionTask> actionTask_;
    std::shared_ptr<ActionRunner> runner_;
    Platform::Subscription activationObserver_;
    Platform::TapPriority priority_;
    LunketCore::FunctionModifierTransitionTracker functionModifier_;
    double functionCompanionSuppressionDeadline_ = 0;
    VirtualKeyboard virtualKeyboard_;
    KeyPoster poster_;
    VontrelCore::KeyboardGesture appSwitcherGesture_;
    std::optional<SwitcherKeys::ShortcutTable> appSwitcherShortcuts_;
};

} // namespace Tavrin
