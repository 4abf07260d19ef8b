/*
 * Decides which connections may run a command and builds its help line.
 */
#include "SimDesktop/Server/Command.h"

namespace SimDesktop {

bool Command::permits(const Connection &c) const {
    using Role = Connection::Role;
    // Both the socket and the role are required; a Control role on another socket gets only what
    // ReadOnly allows.
    if (c.onControlSocket && c.role == Role::Control)
        return true;
    switch (access) {
    case Access::ReadOnly:
        return true;
    case Access::Tools:
        return c.role == Role::Tool;
    case Access::Apps:
        return c.role == Role::App;
    case Access::AppsAndTools:
        return c.role == Role::App || c.role == Role::Tool;
    case Access::Control:
        break;
    }
    return false;
}

std::string Command::synopsis() const {
    std::string out;
    // {"ax", "tree"} becomes "ax tree", then the usage follows.
    for (const auto &w : words)
        out += (out.empty() ? "" : " ") + w;
    return usage.empty() ? out : out + " " + usage;
}

} // namespace SimDesktop
