/*
 * Registers a handler with the plugin's event monitors and returns a Subscription holding the
 * removal of that same monitor.
 */
#include "Platform/SimDesktop/Qt/QtLocalMonitors.h"

#include "SimDesktop/Qt/AppEventMonitors.h"

namespace Platform::Simulated {

Subscription QtLocalMonitors::addLocalMonitor(std::uint64_t mask, Handler handler) {
    const auto token = SimDesktopQt::addLocalMonitor(mask, std::move(handler));
    return Subscription([token] { SimDesktopQt::removeMonitor(token); });
}

} // namespace Platform::Simulated
