#pragma once

#include "Platform/CancelToken.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct ToolResult {
    // For a tool ended by a signal: the signal's number, as the system reports that status.
    int exitStatus = 0;
    // Ended by a signal (`exitStatus` holds its number).
    bool crashed = false;
    // The run's time limit passed and the tool was signalled.
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;

    // How the tool ended, for logs and error texts.
    std::string ending() const {
        return (crashed ? "terminated by signal " : "exited with status ") + std::to_string(exitStatus);
    }
};

// The bound of a run: past `timeout` the tool gets `signal`, and SIGKILL once `grace` has passed
// too, so a tool that ignores the first signal still ends. A cancelled `cancel` ends the tool the
// same way at once; the run then answers what the ended tool left.
struct ToolLimits {
    std::chrono::milliseconds timeout{5000};
    int signal = SIGTERM;
    std::chrono::milliseconds grace{1000};
    std::shared_ptr<CancelToken> cancel = nullptr;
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
    // The same, bounded by `limits`. Output is read while the tool runs, so a tool that prints more
    // than a pipe holds still finishes.
    virtual QCoro::Task<ToolResult> runLimited(std::string executable, std::vector<std::string> arguments,
                                               ToolLimits limits) = 0;
    // Blocks the calling thread until the tool ended, bounded by `limits`; for the few callers that
    // must have the answer before they go on. Throws like `run`.
    virtual ToolResult runBlocking(const std::string &executable, const std::vector<std::string> &arguments,
                                   ToolLimits limits) = 0;
    // Starts a process that outlives this one (a relaunch script); false when it did not start.
    virtual bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) = 0;
};

} // namespace Platform
