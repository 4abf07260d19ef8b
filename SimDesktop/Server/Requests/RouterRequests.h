#pragma once

#include "SimDesktop/Server/Requests/RequestTable.h"

#include <vector>

namespace SimDesktop {

class Router;
class Apps;
class Trust;
class Connections;

// The value requests of one area: the event taps, their list and state, modifier and pointer queries, global
// monitors.
namespace RouterRequests {
std::vector<Request> requests(Router &router, Apps &apps, Trust &trust, Connections &connections);
}

} // namespace SimDesktop
