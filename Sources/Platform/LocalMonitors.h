#pragma once

#include "Platform/Subscription.h"
#include "SystemValues/AppEvent.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// Application-local event monitors: they see the events dispatched to this process before any
// view, menu or key equivalent does. A handler returning nothing consumes the event; returning an
// event passes that one on.
class LocalMonitors {
public:
    using Handler = std::function<std::optional<SystemValues::AppEvent>(const SystemValues::AppEvent &)>;

    virtual ~LocalMonitors() = default;

    // `mask` holds one bit per event type (1 << type), e.g. 0x1400 for key-down and flags-changed.
    // The handler runs on the main thread until the subscription ends.
    virtual Subscription addLocalMonitor(std::uint64_t mask, Handler handler) = 0;
};

} // namespace Platform
