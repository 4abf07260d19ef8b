#pragma once

#include "Platform/LocalMonitors.h"

#include <map>
#include <memory>

namespace PlatformFakes {

// Local monitors within the fake: the test dispatches an event to the process as the desktop
// would, and the monitors see it in installation order.
class FakeLocalMonitors : public Platform::LocalMonitors {
public:
    Platform::Subscription addLocalMonitor(std::uint64_t mask, Handler handler) override;

    // Nothing when a monitor consumed the event, else the event passed on.
    std::optional<SystemValues::AppEvent> dispatch(SystemValues::AppEvent event);
    int liveMonitors() const { return static_cast<int>(monitors_->size()); }

private:
    struct Monitor {
        std::uint64_t mask = 0;
        Handler handler;
    };
    using Monitors = std::map<int, Monitor>;

    std::shared_ptr<Monitors> monitors_ = std::make_shared<Monitors>();
    int next_ = 0;
};

} // namespace PlatformFakes
