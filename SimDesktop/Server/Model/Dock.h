#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;
class Apps;

// The Dock's tiles: one per running application with the regular activation policy (accessory and
// prohibited applications have none), so a policy change shows at once. Clicking a tile asks the
// application to reopen, telling it whether it has visible windows, and brings it forward; a
// bundle that does not run is launched.
class Dock {
public:
    Dock(Connections &connections, Apps &apps) : connections_(connections), apps_(apps) {}

    nlohmann::json tiles() const;
    // {image}: the PNG the running application gave its tile, null while it shows its bundle's icon.
    nlohmann::json image(const std::string &bundle) const;
    // The bundle's tile is clicked for the caller: {ok, pid} of the application brought forward,
    // or empty when it is launched and the answer to `requestId` follows.
    std::optional<nlohmann::json> click(Connection &c, std::uint32_t requestId, const std::string &bundle);

private:
    Connections &connections_;
    Apps &apps_;
};

} // namespace SimDesktop
