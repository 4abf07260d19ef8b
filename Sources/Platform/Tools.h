#pragma once

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace Platform {

struct ToolResult {
    int exitStatus = 0;
    bool crashed = false;
    std::string standardOutput;
    std::string standardError;
};

// System tools run as child processes. The executable is named as on the real system
// ("/usr/bin/hidutil"); the desktop maps it into its root. Arguments go as an argv, never
// through a shell.
class Tools {
public:
    virtual ~Tools() = default;

    // Runs to completion without blocking the caller's thread. Throws `Base::Error` when the
    // tool cannot be started.
    virtual QCoro::Task<ToolResult> run(std::string executable, std::vector<std::string> arguments) = 0;
    // Starts a process that outlives this one (a relaunch script); false when it did not start.
    virtual bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) = 0;
};

} // namespace Platform
