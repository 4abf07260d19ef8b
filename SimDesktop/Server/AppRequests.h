#pragma once

#include "SimDesktop/Server/RequestTable.h"

#include <vector>

namespace SimDesktop {

class Server;

// The value requests of one area: the application registry, activation, launching, Launch Services, icons and
// the minimal window model.
namespace AppRequests {
std::vector<Request> requests(Server &server);
}

} // namespace SimDesktop
