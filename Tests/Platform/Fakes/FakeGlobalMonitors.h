#pragma once

#include "Platform/GlobalMonitors.h"

#include <map>
#include <memory>
#include <sys/types.h>

namespace PlatformFakes {

class FakeDesktop;

// Global monitors within the fake: an event the router delivers to another process is copied to
// every matching handler on the desktop's next settle, as the desktop copies it to the main thread.
class FakeGlobalMonitors : public Platform::GlobalMonitors {
public:
    FakeGlobalMonitors(FakeDesktop &desktop, pid_t ownPid) : desktop_(desktop), ownPid_(ownPid) {}

    Platform::Subscription
    addGlobalMonitor(std::uint64_t mask, std::function<void(const SystemValues::Event &)> handler) override;

    // The router's delivery of `event` to `receiver` (0: nobody took it).
    void delivered(const SystemValues::Event &event, pid_t receiver);
    int liveMonitors() const { return static_cast<int>(monitors_->size()); }

private:
    struct Monitor {
        std::uint64_t mask = 0;
        std::function<void(const SystemValues::Event &)> handler;
    };
    using Monitors = std::map<int, Monitor>;

    FakeDesktop &desktop_;
    pid_t ownPid_;
    std::shared_ptr<Monitors> monitors_ = std::make_shared<Monitors>();
    int next_ = 0;
};

} // namespace PlatformFakes
