#pragma once

#include "SimDesktop/Server/Requests/RequestTable.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;

// The value requests of one area: the application registry, activation, launching, Launch Services, icons and
// the minimal window model.
namespace AppRequests {
std::vector<Request> requests(Session &session, Connections &connections);
}

} // namespace SimDesktop
