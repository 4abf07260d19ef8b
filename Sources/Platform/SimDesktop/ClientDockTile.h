#pragma once

#include "Platform/DockTile.h"
#include "Platform/MainQueueObservers.h"

namespace Platform::Simulated {

class DesktopClient;

// Reopen requests from the desktop's Dock (and from opening the running application again),
// handed to the observers on the main queue in arrival order.
class ClientDockTile : public DockTile {
public:
    explicit ClientDockTile(DesktopClient &desktop) : desktop_(desktop) {}

    Subscription observeReopen(std::function<void(bool hasVisibleWindows)> callback) override;
    bool setImage(const std::string &png) override;

    // From the reader thread.
    void reopen(bool hasVisibleWindows);

private:
    DesktopClient &desktop_;
    MainQueueObservers<bool> observers_;
};

} // namespace Platform::Simulated
