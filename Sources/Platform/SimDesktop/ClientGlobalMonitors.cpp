#include "Platform/SimDesktop/ClientGlobalMonitors.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "SystemValues/EventConstants.h"

#include "SimDesktop/Client/Client.h"

namespace Platform::Simulated {

GlobalMonitors *DesktopClient::globalMonitors() {
    std::lock_guard lock(areaMutex_);
    if (!globalMonitors_)
        globalMonitors_ = std::make_shared<ClientGlobalMonitors>(*this);
    return globalMonitors_.get();
}

Subscription
ClientGlobalMonitors::addGlobalMonitor(std::uint64_t mask,
                                       std::function<void(const SystemValues::Event &)> handler) {
    {
        std::lock_guard lock(mutex_);
        if ((mask_ | mask) != mask_) {
            // The wider monitor first, so no event falls between the two.
            try {
                auto &client = desktop_.client();
                const std::uint32_t wider = client.addGlobalMonitor(mask_ | mask);
                if (monitor_)
                    client.removeGlobalMonitor(monitor_);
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
