#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class Apps;
class Dock;
class SessionPaths;
class Connections;
class FileAnswers;

// The applications area of the control commands: the registry, activation, launching and its
// hooks, policies, the Dock, Launch Services, opening URLs and the window list. An icon is read off
// the loop (`answers`).
namespace AppCommands {
std::vector<Command> commands(Apps &apps, Dock &dock, const SessionPaths &paths, Connections &connections,
                              FileAnswers &answers);
}

} // namespace SimDesktop
