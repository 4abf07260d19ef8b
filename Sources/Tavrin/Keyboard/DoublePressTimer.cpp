/*
 * Waits out double-press deadlines. `schedule` records a deadline, begins an activity and starts a
 * waiter, which later hands that deadline to `fire`. `take` then claims it, but only while it is
 * still the scheduled one. A newer `schedule` or a `clear` leaves older waiters running and merely
 * makes their deadlines stale.
 */
#include "Tavrin/Keyboard/DoublePressTimer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>

#include <sys/prctl.h>

namespace Tavrin {

namespace {

std::chrono::nanoseconds monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

timespec timespecOf(std::chrono::nanoseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    // The nanosecond field holds only the remainder: 2.5 s becomes {2, 500000000}.
    return {static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
}

} // namespace

DoublePressTimer::DoublePressTimer(Platform::Activities &activities, Platform::Clock &clock, Waiter waiter)
    : activities_(activities), clock_(clock), waiter_(waiter ? std::move(waiter) : Waiter(&sleepingThread)) {}

void DoublePressTimer::sleepingThread(std::chrono::nanoseconds wait, std::function<void()> wake) {
    // Absolute times: a thread that starts late, or is preempted before it sleeps, still wakes at
    // the deadline.
    const auto until = monotonicNow() + wait;
    std::thread([until, wake = std::move(wake)] {
        // The default slack lets the kernel wake a sleeper up to 50 µs late to batch wake-ups; this
        // one wake-up is the decision the user waits for.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const timespec early = timespecOf(until - spinBeforeDeadline);
        // The target is absolute, so a sleep broken by a signal resumes without lengthening the
        // wait. With under 2 ms to go it is already past, and the spin below does all the waiting.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &early, nullptr) == EINTR) {
        }
        while (monotonicNow() < until) {
        }
        wake();
    }).detach();
}

void DoublePressTimer::schedule(double deadline, const std::function<void(long long)> &announce,
                                std::function<void(double)> fire) {
    std::optional<Platform::Activities::Token> previous;
    {
        std::lock_guard lock(lock_);
        if (scheduled_ == deadline)
            return; // its waiter is already sleeping
        // The new activity begins before the replaced one ends, so rescheduling leaves no gap
        // between them.
        previous = std::exchange(activity_, activities_.begin(activityOptions, activityReason));
        scheduled_ = deadline;
        const double left = std::max(0.0, deadline - clock_.uptime());
        announce(static_cast<long long>(left * 1000));
    }
    endActivity(previous);
    // The clock is read again because announcing took time. 0.3 s left gives 300000000 ns; a past
    // deadline gives 1000000 ns.
    const double wait = std::max(deadline - clock_.uptime(), minimumWait);
    waiter_(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(wait * 1e9))),
            [fire = std::move(fire), deadline] { fire(deadline); });
}

std::optional<DoublePressTimer::Taken> DoublePressTimer::take(double deadline) {
    std::lock_guard lock(lock_);
    // An empty `scheduled_` equals no deadline, so a second take, or one after `clear`, gets
    // nothing.
    if (scheduled_ != deadline)
        return std::nullopt;
    scheduled_.reset();
    // Moving the token out keeps a later `clear` from ending the same activity twice.
    return std::optional<Taken>(std::in_place, *this, std::exchange(activity_, std::nullopt));
}

void DoublePressTimer::clear() {
    std::optional<Platform::Activities::Token> taken;
    {
        std::lock_guard lock(lock_);
        scheduled_.reset();
        taken = std::exchange(activity_, std::nullopt);
    }
    endActivity(taken);
}

void DoublePressTimer::endActivity(std::optional<Platform::Activities::Token> token) {
    if (token)
        activities_.end(*token);
}

} // namespace Tavrin
