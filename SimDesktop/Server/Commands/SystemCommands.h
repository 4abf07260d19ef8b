#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;
class Loop;

// The system area of the control commands: displays, Accessibility trust, secure input and the
// preference domains.
namespace SystemCommands {
std::vector<Command> commands(Session &session, Connections &connections, Loop &loop);
}

} // namespace SimDesktop
