#pragma once

#include "Platform/Logger.h"

#include <limits>
#include <string_view>

namespace Tavrin {

// Counts and logs what happens to the keyboard tap: installation, refusal, the system switching it
// off, the health check switching it back on, priority rebuilds and slow callbacks. A tap that
// silently stops remapping is otherwise invisible, so these lines are what a user's report shows.
//
// Changed on the main thread only (the tap callback and the tap's main-thread operations).
class KeyboardTapDiagnostics {
public:
    enum class Event {
        installed,
        installFailed,
        timeoutDisabled,
        inputDisabled,
        healthReenabled,
        priorityRebuild
    };

    // A callback this long (seconds) or longer is slow.
    static constexpr double slowCallback = 0.05;
    // At most one slow-callback line per this many seconds; every slow callback is still counted.
    static constexpr double slowLogSpacing = 10;

    explicit KeyboardTapDiagnostics(Platform::Logger logger) : logger_(std::move(logger)) {}

    void record(Event event);
    // Times one callback; `start` and `end` are uptimes in seconds.
    void callbackCompleted(double start, double end);

    long timeoutCount() const { return timeoutCount_; }
    long rebuildCount() const { return rebuildCount_; }
    long slowCount() const { return slowCount_; }

    static std::string_view name(Event event);

private:
    Platform::Logger logger_;
    long timeoutCount_ = 0;
    long rebuildCount_ = 0;
    long slowCount_ = 0;
    double lastSlowLog_ = -std::numeric_limits<double>::infinity();
};

} // namespace Tavrin
