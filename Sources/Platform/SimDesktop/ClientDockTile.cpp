#include "Platform/SimDesktop/ClientDockTile.h"

#include "Platform/SimDesktop/ClientApplicationRequests.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Client/Types.h"
#include "SimDesktop/Protocol/StatusBarMessages.h"

namespace Platform::Simulated {

DockTile *DesktopClient::dockTile() {
    std::lock_guard lock(areaMutex_);
    if (!dockTile_)
        dockTile_ = std::make_shared<ClientDockTile>(*this);
    return dockTile_.get();
}

void DesktopClient::appCommand(const SimDesktop::AppCommand &command) {
    if (command.command == "quit" || command.command == "openDocuments") {
        auto &requests = static_cast<ClientApplicationRequests &>(applicationRequests());
        if (command.command == "quit")
            requests.quit();
        else
            requests.openDocuments(command.urls);
        return;
    }
    if (command.command != "reopen")
        return;
    std::shared_ptr<ClientDockTile> tile;
    {
        std::lock_guard lock(areaMutex_);
        tile = dockTile_;
    }
    // Without the tile nobody observes.
    if (tile)
        tile->reopen(command.hasVisibleWindows);
}

Subscription ClientDockTile::observeReopen(std::function<void(bool)> callback) {
    return observers_.add(std::move(callback));
}

bool ClientDockTile::setImage(const std::string &png) {
    if (!png.empty() && !SimDesktop::StatusBarWire::looksLikeTileImage(png))
        return false;
    try {
        desktop_.client().setDockTileImage(png);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
    return true;
}

void ClientDockTile::reopen(bool hasVisibleWindows) {
    observers_.notify(hasVisibleWindows);
}

} // namespace Platform::Simulated
