#pragma once

#include "SimDesktop/Server/Commands/CommandTable.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;
class Loop;
struct Session;
class SystemTools;
class Multitouch;
class InputCommands;
class AXCommands;

// The control tool's commands, run on the server: argv as typed after the tool's name, answered
// with one JSON value. Every command comes from the table, which also writes `help`; a command
// that changes state is refused unless its entry lets this connection run it.
class Control {
public:
    Control(Session &session, Loop &loop, Connections &connections);
    ~Control();
    // Throws std::invalid_argument (bad usage), std::runtime_error (failed), or
    // std::domain_error (not permitted on this connection).
    // Empty when the answer is sent later (a launch completes after the app registers).
    std::optional<nlohmann::json> run(Connection &c, std::uint32_t requestId,
                                      const std::vector<std::string> &argv);
    const CommandTable &table() const { return table_; }

private:
    std::shared_ptr<SystemTools> tools_;     // the system tools' server side, the HID key mapping among it
    std::shared_ptr<Multitouch> multitouch_; // the session's multitouch devices
    std::unique_ptr<InputCommands> input_;
    std::unique_ptr<AXCommands> accessibility_; // reading and pressing other applications' controls
    CommandTable table_;
};

} // namespace SimDesktop
