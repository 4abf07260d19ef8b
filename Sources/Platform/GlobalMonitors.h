#pragma once

#include "Platform/Subscription.h"
#include "SystemValues/Event.h"

#include <cstdint>
#include <functional>

namespace Platform {

// The system's global event monitors: copies of events delivered to other applications (a click
// in another app), for watching only. Events delivered to this process are not copied to it.
class GlobalMonitors {
public:
    virtual ~GlobalMonitors() = default;

    // `mask` holds `eventMaskBit(type)` of the types wanted; the handler runs on the main thread
    // until the subscription ends. An empty subscription when no monitor can be installed.
    virtual Subscription addGlobalMonitor(std::uint64_t mask,
                                          std::function<void(const SystemValues::Event &)> handler) = 0;
};

} // namespace Platform
