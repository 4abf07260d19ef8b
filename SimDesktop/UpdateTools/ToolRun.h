#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SimDesktop {
class Client;
}

namespace SimDesktop::UpdateTools {

// One run of a stand-in system tool. Everything a tool prints is collected here and written at
// the end, so the session's journal holds exactly what the caller received.
//
// The session decides the faults of a run: `begin` asks the server's fault queue before the tool
// works, and `finish` journals argv, output, status and duration. Tools never take faults from
// their own argv or environment.
class ToolRun {
public:
    ToolRun(std::string tool, std::vector<std::string> arguments);
    ~ToolRun();

    const std::vector<std::string> &arguments() const { return arguments_; }
    std::string out;
    std::string err;

    // Connects to the session ($SIMDESK_SOCKET) and applies the faults that act before the tool
    // works (ignore SIGTERM, hang, a forced status). Returns a status when the run ends here: a
    // forced one, or 1 when `needsSession` and there is no session. Without a session and without
    // the need, the run goes on unjournaled.
    std::optional<int> begin(bool needsSession);
    // A fault of this run by its action name (tool-specific ones: "garbage", "unit" …), or null.
    const nlohmann::json *fault(std::string_view action) const;
    // The session's tool connection, or null outside a session.
    SimDesktop::Client *session() { return session_.get(); }

    // Applies the output faults, journals the run, writes the collected output to standard
    // output and error and returns the exit status.
    int finish(int status);

private:
    void journal(int status) const;

    std::string tool_;
    std::vector<std::string> arguments_;
    std::unique_ptr<SimDesktop::Client> session_;
    std::uint64_t run_ = 0;
    nlohmann::json faults_ = nlohmann::json::array();
};

// argv without the program name, as the tools take it.
std::vector<std::string> toolArguments(int argc, char **argv);

// The whole life of a tool: begin, the tool's work unless a fault or a missing session ends the
// run first, finish.
int runTool(const char *name, int argc, char **argv, bool needsSession,
            const std::function<int(ToolRun &)> &body);

} // namespace SimDesktop::UpdateTools
