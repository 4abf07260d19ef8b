/*
 * Widens the desktop's monitor when a new handler asks for events it does not yet cover, then adds
 * the handler behind a filter on its own mask. The mask is not narrowed when a subscription ends.
 */
#include "Platform/SimDesktop/ClientGlobalMonitors.h"

#include "SystemValues/EventConstants.h"

#include "SimDesktop/Client/EventsClient.h"

namespace Platform::Simulated {

Subscription
ClientGlobalMonitors::addGlobalMonitor(std::uint64_t mask,
                                       std::function<void(const SystemValues::Event &)> handler) {
    {
        std::lock_guard lock(mutex_);
        // With mask_ at 0b0110, asking for 0b0010 sends nothing, while 0b1010 widens it to 0b1110.
        if ((mask_ | mask) != mask_) {
            // The wider monitor first, so no event falls between the two.
            try {
                const std::uint32_t wider = events_.addGlobalMonitor(mask_ | mask);
                if (monitor_)
                    events_.removeGlobalMonitor(monitor_);
                monitor_ = wider;
                mask_ |= mask;
            } catch (const SimDesktop::ClientError &) {
                return {};
            }
        }
    }
    return observers_.add([mask, handler = std::move(handler)](SystemValues::Event event) {
        if (mask & SystemValues::eventMaskBit(event.type))
            handler(event);
    });
}

} // namespace Platform::Simulated
