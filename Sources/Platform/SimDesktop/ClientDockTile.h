#pragma once

#include "Platform/DockTile.h"
#include "Platform/MainQueueObservers.h"

namespace SimDesktop {
class ApplicationsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Reopen requests from the desktop's Dock (and from opening the running application again),
// handed to the observers on the main queue in arrival order.
class ClientDockTile : public DockTile {
public:
    explicit ClientDockTile(SimDesktop::ApplicationsClient &applications) : applications_(applications) {}

    Subscription observeReopen(std::function<void(bool hasVisibleWindows)> callback) override;
    bool setImage(const std::string &png) override;

    // From the reader thread.
    void reopen(bool hasVisibleWindows);

private:
    SimDesktop::ApplicationsClient &applications_;
    MainQueueObservers<bool> observers_;
};

} // namespace Platform::Simulated
