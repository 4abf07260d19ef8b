#pragma once

#include "Platform/DockTile.h"
#include "Platform/MainQueueObservers.h"

namespace Platform::Simulated {

// Reopen requests from the desktop's Dock (and from opening the running application again),
// handed to the observers on the main queue in arrival order.
class ClientDockTile : public DockTile {
public:
    Subscription observeReopen(std::function<void(bool hasVisibleWindows)> callback) override;

    // From the reader thread.
    void reopen(bool hasVisibleWindows);

private:
    MainQueueObservers<bool> observers_;
};

} // namespace Platform::Simulated
