/*
 * Copies events delivered to other processes to the monitors whose mask matches, by way of the
 * desktop's queue. Subscriptions and queued calls hold the monitor map weakly, so they do nothing
 * once it is gone.
 */
#include "Platform/Fakes/FakeGlobalMonitors.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "SystemValues/EventConstants.h"

namespace PlatformFakes {

Platform::Subscription
FakeGlobalMonitors::addGlobalMonitor(std::uint64_t mask,
                                     std::function<void(const SystemValues::Event &)> handler) {
    const int id = next_++;
    (*monitors_)[id] = {mask, std::move(handler)};
    std::weak_ptr<Monitors> weak = monitors_;
    return Platform::Subscription([weak, id] {
        if (auto monitors = weak.lock())
            monitors->erase(id);
    });
}

void FakeGlobalMonitors::delivered(const SystemValues::Event &event, pid_t receiver) {
    if (receiver == 0 || receiver == ownPid_)
        return;
    for (const auto &[id, monitor] : *monitors_)
        if (monitor.mask & SystemValues::eventMaskBit(event.type))
            desktop_.enqueue([weak = std::weak_ptr<Monitors>(monitors_), id, event] {
                // Looked up again when the work runs: a monitor ended after the delivery was
                // queued gets nothing, though its mask matched then.
                auto monitors = weak.lock();
                if (!monitors)
                    return;
                if (auto it = monitors->find(id); it != monitors->end())
                    it->second.handler(event);
            });
}

} // namespace PlatformFakes
