#pragma once

#include "SimDesktop/Server/Requests/RequestTable.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;

// The value requests of one area: the event taps, their list and state, modifier and pointer queries, global
// monitors.
namespace RouterRequests {
std::vector<Request> requests(Session &session, Connections &connections);
}

} // namespace SimDesktop
