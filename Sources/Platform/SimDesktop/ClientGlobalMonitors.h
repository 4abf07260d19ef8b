#pragma once

#include "Platform/GlobalMonitors.h"
#include "Platform/MainQueueObservers.h"

#include <mutex>

namespace SimDesktop {
class EventsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Global monitors over one monitor of the desktop on the app connection, whose mask grows to the
// union of what handlers asked for; each copy is handed to the main thread once and filtered there
// by every handler's own mask.
class ClientGlobalMonitors : public GlobalMonitors {
public:
    explicit ClientGlobalMonitors(SimDesktop::EventsClient &events) : events_(events) {}

    Subscription addGlobalMonitor(std::uint64_t mask,
                                  std::function<void(const SystemValues::Event &)> handler) override;
    // From the connection's reader thread.
    void received(const SystemValues::Event &event) { observers_.notify(event); }

private:
    SimDesktop::EventsClient &events_;
    MainQueueObservers<SystemValues::Event> observers_;
    std::mutex mutex_;
    std::uint64_t mask_ = 0;
    std::uint32_t monitor_ = 0;
};

} // namespace Platform::Simulated
