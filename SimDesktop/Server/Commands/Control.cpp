/*
 * Assembles the control commands from the session's parts and runs one argv on behalf of a
 * connection. The constructor creates the helper objects first, then registers each area's
 * commands with the table. After that, run() looks up the command, checks the connection's access
 * and calls the handler, with failures leaving as exceptions.
 */
#include "SimDesktop/Server/Commands/Control.h"

#include "SimDesktop/Server/Commands/AXCommands.h"
#include "SimDesktop/Server/Commands/AppCommands.h"
#include "SimDesktop/Server/Commands/InputCommands.h"
#include "SimDesktop/Server/Commands/RouterCommands.h"
#include "SimDesktop/Server/Commands/SessionCommands.h"
#include "SimDesktop/Server/Commands/SystemCommands.h"
#include "SimDesktop/Server/Commands/ToolCommands.h"
#include "SimDesktop/Server/Input/Multitouch.h"
#include "SimDesktop/Server/Input/SystemTools.h"
#include "SimDesktop/Server/Model/Session.h"

#include <stdexcept>

namespace SimDesktop {

// Members initialise in declaration order, and input_ uses tools_->hid(), so tools_ must be
// declared before input_.
Control::Control(Session &session, Loop &loop, Connections &connections)
    : tools_(std::make_shared<SystemTools>(loop, connections, session.config, session.apps, session.displays,
                                           session.router)),
      multitouch_(std::make_shared<Multitouch>(connections, session.paths)),
      input_(std::make_unique<InputCommands>(loop, connections, session.config, session.drag, session.layout,
                                             session.router, tools_->hid())),
      accessibility_(std::make_unique<AXCommands>(connections, session.windows.accessibility())) {
    // Help prints the areas in the order of these calls.
    table_.add("session", SessionCommands::commands(session, connections, loop));
    table_.add("input", input_->commands());
    table_.add("router", RouterCommands::commands(session.router, session.apps, session.config,
                                                  session.configuration, connections));
    table_.add("applications", AppCommands::commands(session.apps, session.dock, session.paths, connections,
                                                     session.answers));
    table_.add("system", SystemCommands::commands(session, connections, loop));
    table_.add("tools", ToolCommands::commands(session.windows, session.loginItems, session.statusItems,
                                               *tools_, *multitouch_));
    table_.add("accessibility", accessibility_->commands());
    // The handler captures this, so a Control must stay at its address once built. The text is
    // made when asked for, so it includes this row too.
    table_.add("help", {{{"help"}, "", Access::ReadOnly, [this](const CommandCall &) {
                             return nlohmann::json(table_.help());
                         }}});
}

Control::~Control() = default;

std::optional<nlohmann::json> Control::run(Connection &c, std::uint32_t requestId,
                                           const std::vector<std::string> &argv) {
    // Lookup comes before the access check, so a mistyped command gets a usage error whatever the
    // connection's role.
    const Command &command = table_.find(argv);
    if (!command.permits(c))
        throw std::domain_error("\"" + argv.front() + "\" is only available on the control socket");
    // The call holds references and is a temporary, so a handler that answers later must copy the
    // arguments it needs, as `icon` does with its path.
    return command.run({c, requestId, argv});
}

} // namespace SimDesktop
