#pragma once

#include "SimDesktop/Server/Requests/RequestTable.h"

#include <vector>

namespace SimDesktop {

class Apps;
class Router;
class SessionPaths;
class Connections;
class FileAnswers;

// The value requests of one area: the application registry, activation, launching, Launch Services, icons and
// the minimal window model. An icon is read off the loop (`answers`): its file may be on a share.
namespace AppRequests {
std::vector<Request> requests(Apps &apps, Router &router, const SessionPaths &paths, Connections &connections,
                              FileAnswers &answers);
}

} // namespace SimDesktop
