#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class Windows;
class LoginItems;
class StatusItems;
class Connections;
class SystemTools;
class Multitouch;

// The tools area of the control commands: what the system tools' stand-ins and the session's
// frameworks ask for themselves (HID, displays' DDC, killall, tool runs, multitouch), with their
// test hooks (`SystemToolCommands`, `MultitouchCommands`), and the window, Accessibility, panel
// (`WindowCommands`), login-item and menu-bar hooks. Each row reads its arguments and calls a typed
// operation of the component that owns the state.
namespace ToolCommands {
std::vector<Command> commands(Windows &windows, LoginItems &loginItems, StatusItems &statusItems,
                              SystemTools &tools, Multitouch &multitouch);
}

} // namespace SimDesktop
