#pragma once

#include "Base/StateMachine.h"
#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "Tavrin/Actions/TargetApplication.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// The run-time half of mouse gestures: an active session-level tap on the right and middle
// buttons (and key downs, for Escape). A press over the front application's window, when that
// application has rules for the button and the held modifiers, is swallowed and starts a capture;
// the release either replays the press and the release as the plain click they were (marked, so
// that they pass on their way back) or resolves the stroke to a rule that the owner runs.
//
// Always held by a `std::shared_ptr` (`create`): the tap callback holds it weakly. The destructor
// removes the tap. The tap owns no rules and runs nothing: the owner pushes the configuration and
// takes the trail, the feedback and the resolved rule through its outputs, which are called
// synchronously inside the tap callback and must return quickly.
//
// Threading: main thread only (the tap is attached to the main loop).
class MouseGestureTap : public std::enable_shared_from_this<MouseGestureTap> {
public:
    using Points = std::vector<Sorvik::MousePoint>;

    // A new point is kept only this far from the last kept one.
    static constexpr double pointSpacing = 2.0;
    // A capture holding this many points that would take another is cancelled.
    static constexpr std::size_t pointLimit = 1024;
    // A capture older than this (strictly) is cancelled, in seconds.
    static constexpr double timeLimit = 15.0;
    static constexpr const char *escapeFeedback = "已取消鼠标手势";
    static constexpr const char *cancelledFeedback = "手势已取消，未执行动作";
    static constexpr const char *unmatchedFeedback = "未找到明确匹配的手势，未执行动作";
    static constexpr const char *logCategory = "mouse-gesture-tap";

    // The stroke in progress. It begins at a qualifying press and ends only at the release of its
    // button, at another press of it, or at `stop`; every change is a debug line naming what moved it.
    enum class State {
        idle,
        pressed,   // the pointer has stayed within the minimum distance: a click so far
        drawing,   // it went past the minimum distance: a stroke, whose trail shows
        cancelled, // the release ends it with the cancel message; the application gets neither
    };

    // What the tap tells its owner and asks it, given at creation; any may be empty.
    struct Outputs {
        // The stroke so far (global points, y down) while it is drawn; an empty list hides it.
        std::function<void(const Points &)> onTrace;
        std::function<void(const std::string &)> onFeedback;
        // A resolved rule and the application it was drawn over.
        std::function<void(const Sorvik::MouseGestureRule &, const TargetApplication &)> onAction;
        // A shortcut recorder of the program: while it answers true and the program is in front,
        // presses pass to it.
        std::function<bool()> isRecordingShortcut;
    };

    static std::shared_ptr<MouseGestureTap> create(Platform::Desktop &desktop, Outputs outputs = {});
    ~MouseGestureTap();
    MouseGestureTap(const MouseGestureTap &) = delete;
    MouseGestureTap &operator=(const MouseGestureTap &) = delete;

    // Installs the tap when trusted, or re-enables the one that exists; without trust, `stop`.
    void start();
    // Cancels and drops a capture and removes the tap. Safe at any time.
    void stop();
    // Whether the tap exists and the system reports it enabled.
    bool isListening() const;
    State state() const { return state_.current(); }
    bool isCapturing() const { return state() != State::idle; }

    const Sorvik::MouseGestureConfiguration &configuration() const { return configuration_; }
    // A value different from the one in force cancels a running capture.
    void setConfiguration(Sorvik::MouseGestureConfiguration configuration);
    bool enabled() const { return enabled_; }
    // The owner's permission to work; false cancels a running capture.
    void setEnabled(bool enabled);
    bool practiceMode() const { return practiceMode_; }
    // True while the practice canvas is shown; turning it on cancels a running capture.
    void setPracticeMode(bool on);

private:
    // What a capture collects; meaningful while the state is not idle.
    struct Capture {
        Sorvik::MouseGestureButton button = Sorvik::MouseGestureButton::right;
        Platform::ApplicationRef app;
        SystemValues::Event down;
        double began = 0;
        std::uint64_t modifiers = 0;
        Points points;
    };

    MouseGestureTap(Platform::Desktop &desktop, Outputs outputs);

    Platform::TapVerdict handle(SystemValues::Event &event);
    Platform::TapVerdict handleKey(const SystemValues::Event &event);
    Platform::TapVerdict press(const SystemValues::Event &event, Sorvik::MouseGestureButton button);
    bool qualifies(const SystemValues::Event &event, Sorvik::MouseGestureButton button,
                   const Platform::ApplicationRef &front);
    Platform::TapVerdict follow(SystemValues::Event &event, bool released);
    // Why a running capture must end now, if it must.
    std::optional<std::string_view> cancelCause() const;
    void collect(SystemValues::Point location);
    void release(SystemValues::Event &event);
    void replay(Capture &capture, SystemValues::Event &up);
    void resolve(const Capture &capture);
    bool pointerIsInFrontApp(SystemValues::Point point, pid_t pid);
    bool isOwnApplication(const Platform::ApplicationRef &application) const;
    void cancelCapture(std::string_view cause);
    // The previous state.
    State enter(State next, std::string_view cause);
    void trace(const Points &points);
    void feedback(const std::string &text);

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    std::optional<std::string> ownBundleIdentifier_;
    Platform::Logger log_;
    Sorvik::MouseGestureConfiguration configuration_;
    bool enabled_ = false;
    bool practiceMode_ = false;
    Platform::ActiveTap tap_;
    Base::StateMachine<State> state_;
    Capture capture_;
};

} // namespace Tavrin
