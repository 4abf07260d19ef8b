/*
 * Gathers the commands of the server's areas into one table and runs what is typed: find the row,
 * check that the connection may use it, then call its handler.
 */
#include "SimDesktop/Server/Control.h"

#include "SimDesktop/Server/AXCommands.h"
#include "SimDesktop/Server/AppCommands.h"
#include "SimDesktop/Server/InputCommands.h"
#include "SimDesktop/Server/Multitouch.h"
#include "SimDesktop/Server/RouterCommands.h"
#include "SimDesktop/Server/Server.h"
#include "SimDesktop/Server/SessionCommands.h"
#include "SimDesktop/Server/SystemCommands.h"
#include "SimDesktop/Server/SystemTools.h"
#include "SimDesktop/Server/ToolCommands.h"

#include <stdexcept>

namespace SimDesktop {

// input_ is given the HID part of tools_, so tools_ must be built first. Members are initialised
// in the order the class declares them, not in the order of this list.
Control::Control(Server &server)
    : tools_(std::make_shared<SystemTools>(server)), multitouch_(std::make_shared<Multitouch>(server)),
      input_(std::make_unique<InputCommands>(server, tools_->hid())),
      accessibility_(std::make_unique<AXCommands>(server)) {
    table_.add("session", SessionCommands::commands(server));
    table_.add("input", input_->commands());
    table_.add("router", RouterCommands::commands(server));
    table_.add("applications", AppCommands::commands(server));
    table_.add("system", SystemCommands::commands(server));
    table_.add("tools", ToolCommands::commands(server, *tools_, *multitouch_));
    table_.add("accessibility", accessibility_->commands());
    // Captures this and reads the table at call time, not while it is still being filled.
    table_.add("help", {{{"help"}, "", Access::ReadOnly, [this](const CommandCall &) {
                             return nlohmann::json(table_.help());
                         }}});
}

// Defined here because deleting through the unique pointers needs the complete types.
Control::~Control() = default;

std::optional<nlohmann::json> Control::run(Connection &c, std::uint32_t requestId,
                                           const std::vector<std::string> &argv) {
    const Command &command = table_.find(argv);
    // Checked before the handler runs, so a refused command has no effect.
    if (!command.permits(c))
        throw std::domain_error("\"" + argv.front() + "\" is only available on the control socket");
    return command.run({c, requestId, argv});
}

} // namespace SimDesktop
