#include "Tavrin/Keyboard/DoublePressTimer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace Tavrin {

DoublePressTimer::DoublePressTimer(Platform::Activities &activities, Platform::Clock &clock, Waiter waiter)
    : activities_(activities), clock_(clock), waiter_(waiter ? std::move(waiter) : Waiter(&sleepingThread)) {}

void DoublePressTimer::sleepingThread(std::chrono::nanoseconds wait, std::function<void()> wake) {
    // An absolute wake-up time: a thread that starts late still wakes at the deadline.
    const auto until = std::chrono::steady_clock::now() + wait;
    std::thread([until, wake = std::move(wake)] {
        std::this_thread::sleep_until(until);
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
        previous = std::exchange(activity_, activities_.begin(activityOptions, activityReason));
        scheduled_ = deadline;
        const double left = std::max(0.0, deadline - clock_.uptime());
        announce(static_cast<long long>(left * 1000));
    }
    endActivity(previous);
    const double wait = std::max(deadline - clock_.uptime(), minimumWait);
    waiter_(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(wait * 1e9))),
            [fire = std::move(fire), deadline] { fire(deadline); });
}

bool DoublePressTimer::take(double deadline) {
    std::optional<Platform::Activities::Token> taken;
    {
        std::lock_guard lock(lock_);
        if (scheduled_ != deadline)
            return false;
        scheduled_.reset();
        taken = std::exchange(activity_, std::nullopt);
    }
    endActivity(taken);
    return true;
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
