#pragma once

#include "Platform/SystemPaths.h"
#include "Platform/Tools.h"

#include <functional>
#include <map>
#include <optional>

#include <sys/types.h>

class QProcess;

namespace Platform {

// Runs tools as real child processes, with the system's paths mapped into the desktop's root, so a
// mapped path never runs a host program of the same name. `session` (SIMDESK_SOCKET, SIMDESK_ROOT)
// is added to each child's environment: a tool of the desktop talks to this desktop even when the
// program reached it without those variables.
class ProcessTools : public Tools {
public:
    // Sends a signal to a process as the system's `kill` does, answering its result.
    using SignalSender = std::function<int(pid_t, int)>;

    // `sendSignal` is how a bounded run signals its tool: the system's `kill` (recorded, see the
    // source), or a probe of a test.
    explicit ProcessTools(const SystemPaths &paths, std::map<std::string, std::string> session = {},
                          SignalSender sendSignal = {});

    QCoro::Task<ToolResult> run(std::string executable, std::vector<std::string> arguments) override;
    QCoro::Task<ToolResult> runLimited(std::string executable, std::vector<std::string> arguments,
                                       ToolLimits limits) override;
    ToolResult runBlocking(const std::string &executable, const std::vector<std::string> &arguments,
                           ToolLimits limits) override;
    bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) override;

    // The program and argv actually started: the executable resolved, and for "/bin/sh -c" the
    // script's own "/usr/bin/open" token.
    std::pair<std::string, std::vector<std::string>> resolved(const std::string &executable,
                                                              std::vector<std::string> arguments) const;

private:
    void prepare(QProcess &process, const std::string &program, const std::vector<std::string> &argv) const;
    void prepareResolved(QProcess &process, const std::string &executable,
                         std::vector<std::string> arguments) const;
    // Resolves and starts; throws when the tool cannot be started.
    void start(QProcess &process, const std::string &executable, std::vector<std::string> arguments) const;
    QCoro::Task<ToolResult> execute(std::string executable, std::vector<std::string> arguments,
                                    std::optional<ToolLimits> limits);
    // Signals the tool started as `pid` only while it is still this process's child and still
    // runs: once it ended, its number is 0 in `process` or belongs to someone else. True when sent.
    bool signalTool(const QProcess &process, pid_t pid, int signal) const;

    const SystemPaths &paths_;
    std::map<std::string, std::string> session_;
    SignalSender sendSignal_;
};

} // namespace Platform
