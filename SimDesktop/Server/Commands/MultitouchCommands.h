#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class Multitouch;

// The multitouch devices: the harness plugs them and sends their frames; the framework and its
// notification ports ask for their feed and watches.
namespace MultitouchCommands {
std::vector<Command> commands(Multitouch &devices);
}

} // namespace SimDesktop
