#pragma once

#include "Base/StateMachine.h"
#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Platform/RunLoop.h"
#include "Platform/TapPriority.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Keyboard/SwitcherKeys.h"
#include "VontrelCore/KeyboardGesture.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace Tavrin {

// The switcher's own keys (Command-Tab, Shift, first letters, Escape, Space, the release of
// Command), taken at the head of the HID tap list on a thread of its own, so Command-Tab is
// swallowed at once even while the main thread is busy. Each action reaches the main thread by a
// queued call carrying the generation it was made in; a reset (tap disabled, secure input, stop)
// starts a new generation, and older actions are dropped there. Around that it keeps itself alive:
// re-enabled after a system disable, paused while secure keyboard entry is on, checked every two
// seconds, and moved back to the head when another process puts an active key filter ahead of it.
//
// Always held by a `std::shared_ptr` (`create`): the tap callback, timers and queued calls hold it
// weakly. Threading: `handle` runs on the input thread "Tavrin application switcher input"; the
// rest, and every output, on the main thread.
// One lock guards the state and is held only around it: never across a question to the desktop, a
// callback, a log line or a hand-off, so a main thread stalled in the health check (a slow answer
// from the system) never keeps the input thread from answering its tap in time.
class ApplicationSwitcherTap : public std::enable_shared_from_this<ApplicationSwitcherTap> {
public:
    using Action = VontrelCore::KeyboardGesture::Action;
    static constexpr std::uint64_t eventMask = SystemValues::EventMask::KeyTransitions;
    static constexpr const char *threadName = "Tavrin application switcher input";
    static constexpr const char *logCategory = "application-switcher";
    static constexpr int healthMilliseconds = 2000;

    // Where the tap stands. Only the main thread moves it (`enter`, one debug line per change naming
    // what moved it).
    enum class State {
        stopped,              // created or stopped: no tap, no health check
        waiting,              // no tap yet: no Accessibility trust, or secure input just ended
        installFailed,        // the last creation failed; logged once per run of failures
        pausedForSecureInput, // no tap while secure keyboard entry is on
        running,              // a tap at the head of the HID list (re-enabled when switched off)
    };

    // What the tap tells its owner and asks it, given at creation; any may be empty. All are
    // called on the main thread.
    struct Outputs {
        std::function<void(bool)> onSecureInputChange;
        std::function<bool(const Action &)> onInput;
        std::function<bool()> isSessionOpen;
        // Told after every health check whether the tap is enabled, so the owner can hand the keys
        // to another source the moment the tap is lost rather than at its own next look.
        std::function<void(bool)> onHealthCheck;
    };

    // `secureInputEnabled` defaults to the input sources' secure-entry state.
    static std::shared_ptr<ApplicationSwitcherTap> create(Platform::Desktop &desktop, Outputs outputs = {},
                                                          std::function<bool()> secureInputEnabled = {});
    ~ApplicationSwitcherTap();
    ApplicationSwitcherTap(const ApplicationSwitcherTap &) = delete;
    ApplicationSwitcherTap &operator=(const ApplicationSwitcherTap &) = delete;

    // Installs, revives or replaces the tap; whether it is enabled afterwards. Starts the health
    // check whatever the answer.
    bool start();
    // Forgets pending input (no cancel is delivered) and removes the tap, the timer and the observer.
    void stop();
    bool refreshSecureInputState();
    // The tap callback's body: true drops the event.
    bool handle(SystemValues::Event &event);
    // The main thread opened or closed a session by other means than the tap's keys (the settings
    // page's preview, a click outside the panel): the tap takes it as its belief once no action of
    // its own is in flight, so Escape, Space and the release of Command reach the session.
    void sessionChanged(bool open);
    // The priority check run when another tap was added (`Platform::TapPriority`).
    void restorePriorityIfNeeded();

    State state() const;
    bool secureInput() const { return state() == State::pausedForSecureInput; }
    bool installFailed() const { return state() == State::installFailed; }
    bool isEnabled() const;

private:
    ApplicationSwitcherTap(Platform::Desktop &desktop, Outputs outputs,
                           std::function<bool()> secureInputEnabled);

    // An action on its way to the main thread, counted as pending under the lock and handed over
    // after it is released.
    struct Delivery {
        Action action;
        std::uint64_t generation;
    };
    using Deliveries = std::vector<Delivery>;

    // The four below are called with `lock_` held.
    bool handleKey(SystemValues::Event &event, Deliveries &out);
    void deliver(const Action &action, Deliveries &out);
    void resetInterruptedInput(Deliveries &out);
    void forgetPendingInput();

    // Resets the interrupted input from the main thread.
    void interruptInput();
    void post(Deliveries deliveries);
    void delivered(const Action &action, std::uint64_t generation);
    std::shared_ptr<Platform::EventTap> currentTap() const;
    void removeTap();
    // The new tap, enabled; null when it could not be made.
    std::shared_ptr<Platform::EventTap> installTap(std::string_view cause);
    void startHealthCheck();
    // Keeps the tap ahead of foreign key filters from its installation on.
    void keepPriority();
    // `start` for `cause` (the health check, a contest for the head).
    bool start(std::string_view cause);
    // Takes the lock for the change and logs after it; the previous state.
    State enter(State next, std::string_view cause);
    double now() const { return desktop_.clock().uptime(); }

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    std::function<bool()> secureInputEnabled_;
    Platform::Logger log_;
    // Guards the fields from here to `generation_`; the ones after it are the main thread's own.
    mutable std::mutex lock_;
    Base::StateMachine<State> state_;
    Platform::ActiveTap tap_;
    VontrelCore::KeyboardGesture gesture_;
    SwitcherKeys::ShortcutTable shortcuts_;
    bool sessionOpen_ = false;
    int pendingInputs_ = 0;
    std::uint64_t generation_ = 0;
    std::unique_ptr<QTimer> healthTimer_;
    Platform::TapPriority priority_;
    int priorityRebuilds_ = 0;
    // Last: joined first, so no callback runs into a half-destroyed tap.
    Platform::RunLoop eventLoop_;
};

} // namespace Tavrin
