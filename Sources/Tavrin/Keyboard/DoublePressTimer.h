#pragma once

#include "Platform/Activities.h"
#include "Platform/Clock.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Tavrin {

// The waiting half of a double-press decision: which deadline is scheduled, the process activity
// held while one is, and one waiter per scheduling. A waiter is never cancelled; when it wakes it
// asks `take` whether its deadline is still the scheduled one, so a stale waiter does nothing.
//
// Threading: any thread. One lock guards the deadline and the activity; the activity is ended
// outside it. The keyboard tap never holds its engine lock while it calls in here.
class DoublePressTimer {
public:
    // Runs `wake` on a thread of its own after `wait` (measured from the call, on the monotonic
    // clock). The default sleeps a detached thread to that absolute time.
    using Waiter = std::function<void(std::chrono::nanoseconds wait, std::function<void()> wake)>;

    // User-initiated and latency-critical: the decision must not be throttled or napped through.
    static constexpr std::uint64_t activityOptions = 0xFF00FFFFFFULL;
    static constexpr const char *activityReason = "Tavrin double-press decision";
    // A deadline already past still waits this long, so the decision never runs in the caller.
    static constexpr double minimumWait = 0.001;
    // The default waiter sleeps to this much before its deadline and spins the rest: a thread
    // woken by a timer on an idle processor comes back a fraction of a millisecond late, now and
    // then a few milliseconds.
    static constexpr std::chrono::microseconds spinBeforeDeadline{2000};

    // A taken deadline. It holds the activity until it goes, so that the decision posts its output
    // before it tells the system it is done.
    class Taken {
    public:
        Taken(DoublePressTimer &timer, std::optional<Platform::Activities::Token> activity)
            : timer_(&timer), activity_(activity) {}
        Taken(Taken &&other) noexcept
            : timer_(other.timer_), activity_(std::exchange(other.activity_, std::nullopt)) {}
        Taken &operator=(Taken &&) = delete;
        ~Taken() { timer_->endActivity(activity_); }

    private:
        DoublePressTimer *timer_;
        std::optional<Platform::Activities::Token> activity_;
    };

    DoublePressTimer(Platform::Activities &activities, Platform::Clock &clock, Waiter waiter = {});

    // Schedules `deadline` (uptime seconds) unless exactly it is already scheduled; `announce` runs
    // under the lock with the milliseconds left. `fire` runs on the waiter's thread with the deadline.
    void schedule(double deadline, const std::function<void(long long millisecondsLeft)> &announce,
                  std::function<void(double deadline)> fire);
    // Whether `deadline` is still the scheduled one; if so it is cleared, and its activity ends with
    // the answer.
    std::optional<Taken> take(double deadline);
    // Forgets the scheduled deadline and ends the activity.
    void clear();

    static void sleepingThread(std::chrono::nanoseconds wait, std::function<void()> wake);

private:
    void endActivity(std::optional<Platform::Activities::Token> token);

    Platform::Activities &activities_;
    Platform::Clock &clock_;
    Waiter waiter_;
    std::mutex lock_;
    std::optional<double> scheduled_;
    std::optional<Platform::Activities::Token> activity_;
};

} // namespace Tavrin
