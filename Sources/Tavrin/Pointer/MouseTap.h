#pragma once

#include "LunketCore/InputPreferences.h"
#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Tavrin/Pointer/ScrollSmoother.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Tavrin {

// Reverses, scales and smooths scrolling from mouse wheels: an active session-level tap on wheel
// events only. Continuous scrolling (trackpads) passes untouched. A discrete notch is either scaled
// in place or, with smoothing on, swallowed and replaced by a short train of pixel events that the
// tap posts itself, marked so that they pass when they come back through it.
//
// Always held by a `std::shared_ptr` (`create`): the tap callback and the timer hold it weakly. The
// destructor removes the tap.
//
// Threading: main thread only. The tap is attached to the main loop and the timer lives there, so
// the smoother is touched by one thread.
class MouseTap : public std::enable_shared_from_this<MouseTap> {
public:
    static constexpr double pixelsPerLine = 12.0;
    // A pointer jump larger than this between two notches drops the remainder.
    static constexpr double jumpDistance = 80.0;
    static constexpr std::chrono::nanoseconds tickPeriod{1'000'000'000 / 120};
    static constexpr const char *logCategory = "mouse-tap";

    // What the tap tells its owner, given at creation; may be empty.
    struct Outputs {
        // The user-visible line about the last wheel input.
        std::function<void(const std::string &)> onInput;
    };

    static std::shared_ptr<MouseTap> create(Platform::Desktop &desktop, Outputs outputs = {});
    ~MouseTap();
    MouseTap(const MouseTap &) = delete;
    MouseTap &operator=(const MouseTap &) = delete;

    // Installs the tap when trusted, or re-enables the one that exists; without trust, `stop`.
    void start();
    // Stops smoothing and removes the tap. Safe at any time.
    void stop();
    // Whether the tap exists and the system reports it enabled.
    bool isListening() const;
    // Whether a train is running (the timer exists only then).
    bool isSmoothing() const { return train_.has_value(); }

    const LunketCore::InputPreferences &preferences() const { return preferences_; }
    // Every assignment stops smoothing.
    void setPreferences(const LunketCore::InputPreferences &preferences);

private:
    // A running train: the timer is re-armed from the train's start so that ticks keep 1/120 s on
    // average although a Qt timer counts whole milliseconds.
    struct Train {
        // The last tick ends the train from inside the timer's own signal, so the timer is
        // deleted later, not there.
        struct DeleteLater {
            void operator()(QTimer *timer) const;
        };
        std::unique_ptr<QTimer, DeleteLater> timer;
        std::chrono::steady_clock::time_point start;
        long ticks = 0;
    };

    MouseTap(Platform::Desktop &desktop, Outputs outputs);

    Platform::TapVerdict handle(SystemValues::Event &event);
    bool passesUntouched(const SystemValues::Event &event) const;
    void follow(const SystemValues::Event &event);
    void startSmoothing();
    void stopSmoothing();
    void armTimer();
    void tick();
    bool postStep(ScrollSmoother::Step step);
    std::optional<pid_t> frontProcess();

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    Platform::Logger log_;
    LunketCore::InputPreferences preferences_;
    Platform::ActiveTap tap_;
    std::optional<Train> train_;
    ScrollSmoother smoother_;
    SystemValues::Point location_;
    std::uint64_t flags_ = 0;
    std::optional<pid_t> target_;
};

} // namespace Tavrin
