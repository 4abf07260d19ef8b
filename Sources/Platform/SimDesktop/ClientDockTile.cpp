/*
 * Sends the application's tile image to the desktop and passes reopen requests on to the
 * registered observers.
 */
#include "Platform/SimDesktop/ClientDockTile.h"

#include "SimDesktop/Client/ApplicationsClient.h"
#include "SimDesktop/Protocol/StatusBarMessages.h"

namespace Platform::Simulated {

Subscription ClientDockTile::observeReopen(std::function<void(bool)> callback) {
    return observers_.add(std::move(callback));
}

bool ClientDockTile::setImage(const std::string &png) {
    // An empty string skips the format check and is sent as it is. Anything else must look like a
    // tile image, or it is refused without a request.
    if (!png.empty() && !SimDesktop::StatusBarWire::looksLikeTileImage(png))
        return false;
    try {
        applications_.setDockTileImage(png);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
    return true;
}

void ClientDockTile::reopen(bool hasVisibleWindows) {
    observers_.notify(hasVisibleWindows);
}

} // namespace Platform::Simulated
