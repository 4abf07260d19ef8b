#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <vector>

namespace SimDesktop {

// The event stream of the session seen from outside a tap: posting events, the state of the
// taps (each tap has a connection of its own, see Tap), global monitors and where the pointer is.
class EventsClient {
public:
    explicit EventsClient(ClientConnection &connection) : connection_(connection) {}
    EventsClient(const EventsClient &) = delete;
    EventsClient &operator=(const EventsClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    // Asynchronous, FIFO, from any thread; never waits for routing.
    void post(PostTarget target, const Event &event, std::int32_t pid = 0);
    std::vector<TapRecord> tapList();
    std::uint64_t sourceFlagsState(SourceState state);
    Point pointerLocation();
    void setTapEnabled(std::uint32_t tapId, bool enabled);
    bool tapEnabled(std::uint32_t tapId, bool *valid = nullptr);
    void invalidateTap(std::uint32_t tapId);
    std::uint32_t addGlobalMonitor(std::uint64_t mask);
    void removeGlobalMonitor(std::uint32_t monitorId);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
