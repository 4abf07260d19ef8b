#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <string>
#include <vector>

namespace Platform {

struct ToolResult {
    int exitStatus = 0;
    bool crashed = false;
    std::string standardOutput;
    std::string standardError;
    bool timedOut =
        false; // ended by the run's bound (then `exitStatus` and the output are whatever was left)
};

// The bound of a run: after `timeout` the tool gets SIGTERM, and SIGKILL `killAfter` later.
struct ToolLimits {
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds killAfter{1000};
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
    // `run` with a bound, for a tool that may hang: both output streams are read while it runs, so
    // a flood on either cannot stall it, and a tool still running after the bound is ended and
    // reported `timedOut`. Without a process behind it (a fake) it is `run`.
    virtual QCoro::Task<ToolResult> runBounded(std::string executable, std::vector<std::string> arguments,
                                               ToolLimits) {
        return run(std::move(executable), std::move(arguments));
    }
    // Starts a process that outlives this one (a relaunch script); false when it did not start.
    virtual bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) = 0;
};

} // namespace Platform
