/*
 * Gives a check's coroutine its waits and its element lookup. Both polling loops suspend through
 * the same timer pause, so the event loop runs between two looks at the state. They add up nominal
 * steps rather than reading a clock, so a busy machine can stretch a limit.
 */
#include "Tavrin/Verification/VerificationHarness.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>

namespace Tavrin {

// A precise timer: a coarse one may fire up to 5 % early, which cut a 3 s idle measurement to 2.85 s.
// Qt counts whole milliseconds, so a finer pause is cut to its milliseconds.
QCoro::Task<> VerificationHarness::pause(double seconds) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // Rounding to nanoseconds first keeps a binary fraction just under a whole millisecond from
    // losing one; 0.0019 s becomes 1,900,000 ns, then 1 ms.
    timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(std::llround(seconds * 1e9))));
    co_await timer;
}

QCoro::Task<bool> VerificationHarness::until(std::function<bool()> holds, double seconds) {
    constexpr double step = 0.01;
    // The condition is asked before the limit, so zero `seconds` still asks once, and success
    // during the last pause counts.
    for (double waited = 0; !holds(); waited += step) {
        if (waited >= seconds)
            co_return false;
        co_await pause(step);
    }
    co_return true;
}

QCoro::Task<> VerificationHarness::endLaunched(Platform::ApplicationRef application, double grace) {
    if (!application)
        co_return;
    application->terminate();
    constexpr double step = 0.05;
    for (double waited = 0; waited < grace && !application->isTerminated(); waited += step)
        co_await pause(step);
    // Asked again because the loop also ends when `grace` runs out, after about 40 pauses for 2 s.
    if (!application->isTerminated())
        application->forceTerminate();
}

Platform::AXElementRef VerificationHarness::findByIdentifier(const Platform::AXElementRef &element,
                                                             const std::string &identifier, int deepest,
                                                             int depth) {
    if (!element || depth > deepest)
        return nullptr;
    Platform::AXValue value;
    if (element->copyAttribute("AXIdentifier", value) == Platform::AXError::success)
        if (const auto *text = std::get_if<std::string>(&value); text && *text == identifier)
            return element;
    Platform::AXValue children;
    // Unreadable children end only this branch; the caller's loop goes on to the next sibling.
    if (element->copyAttribute("AXChildren", children) != Platform::AXError::success)
        return nullptr;
    if (const auto *list = std::get_if<std::vector<Platform::AXElementRef>>(&children))
        for (const auto &child : *list)
            if (auto found = findByIdentifier(child, identifier, deepest, depth + 1))
                return found;
    return nullptr;
}

} // namespace Tavrin
