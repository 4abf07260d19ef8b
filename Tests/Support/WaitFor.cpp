/*
 * Polls a condition against a steady-clock deadline; both public functions share one loop and
 * differ in whether queued Qt work runs between two asks.
 */
#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <thread>

namespace TestSupport {

namespace {

bool ask(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
         std::chrono::milliseconds interval, bool runQueuedWork) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the deadline, so it is asked at least once even with a zero
    // timeout, and once more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (runQueuedWork)
            QCoreApplication::processEvents();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds interval) {
    return ask(condition, timeout, interval, true);
}

bool waitHoldingTheThread(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    return ask(condition, timeout, std::chrono::milliseconds(5), false);
}

} // namespace TestSupport
