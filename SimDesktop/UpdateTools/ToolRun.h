#pragma once

#include <string>
#include <vector>

namespace SimDesktop::UpdateTools {

// One run of a stand-in system tool. Everything a tool prints is collected here and written at
// the end, so the session hook sees exactly what the caller received.
//
// The session hook (consult the session's fault queue before the tool works, journal argv,
// output, status and duration after it) is `sessionHook`. It is not wired to the server yet: no
// fault applies and nothing is journaled. Tools never take faults from their own argv or
// environment; only the session may impose them.
class ToolRun {
public:
    ToolRun(std::string tool, std::vector<std::string> arguments);

    const std::vector<std::string> &arguments() const { return arguments_; }
    std::string out;
    std::string err;

    // Writes the collected output to standard output and error and returns the exit status.
    int finish(int status);

private:
    void sessionHook(int status) const;

    std::string tool_;
    std::vector<std::string> arguments_;
};

// argv without the program name, as the tools take it.
std::vector<std::string> toolArguments(int argc, char **argv);

} // namespace SimDesktop::UpdateTools
