#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <thread>

namespace TestSupport {

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace TestSupport
