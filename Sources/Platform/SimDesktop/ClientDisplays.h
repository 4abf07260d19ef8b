/*
 * Declares the display queries of the simulated desktop. Each query is a direct call on one of two
 * borrowed clients, made in the caller's thread; only change announcements pass through the
 * observer list, which moves them to the main thread.
 */
#pragma once

#include "Platform/Displays.h"
#include "Platform/MainQueueObservers.h"

namespace SimDesktop {
class EventsClient;
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientDisplays : public Displays {
public:
    // Both clients are kept by reference and must outlive this object.
    ClientDisplays(SimDesktop::SystemClient &system, SimDesktop::EventsClient &events)
        : system_(system), events_(events) {}

    std::vector<Display> displays() override;
    std::optional<Display> mainDisplay() override;
    std::optional<SystemValues::Point> pointerLocation() override;
    Subscription observeChanges(std::function<void()> callback) override;

    // From the connection's reader thread; observers are called on the main thread.
    void arrangementChanged();

private:
    SimDesktop::SystemClient &system_;
    SimDesktop::EventsClient &events_;
    MainQueueObservers<> observers_;
};

} // namespace Platform::Simulated
