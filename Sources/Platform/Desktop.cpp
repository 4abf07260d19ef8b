/*
 * Gives callers the installed desktop, or the shared one when none is installed.
 */
#include "Platform/Desktop.h"

#include "Platform/DesktopClient.h"

#include <atomic>

namespace Platform {

namespace {
std::atomic<Desktop *> installed{nullptr};
}

Desktop &desktop() {
    if (Desktop *d = installed.load(std::memory_order_acquire))
        return *d;
    return DesktopClient::shared();
}

// Returns the previous pointer and deletes nothing; null restores the shared desktop.
Desktop *installDesktop(Desktop *replacement) {
    return installed.exchange(replacement, std::memory_order_acq_rel);
}

} // namespace Platform
