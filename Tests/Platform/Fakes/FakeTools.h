#pragma once

#include "Platform/Tools.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace PlatformFakes {

// Runs no process: records each call with the literal executable and argv, and answers from a
// script (exit 0 with empty output when nothing is scripted).
class FakeTools : public Platform::Tools {
public:
    struct Run {
        std::string executable;
        std::vector<std::string> arguments;
        bool detached = false;
        std::optional<Platform::ToolLimits> limits;
    };
    // Answers one run; may throw `Base::Error` to stand for a tool that cannot start.
    using Handler = std::function<Platform::ToolResult(const std::vector<std::string> &arguments)>;

    QCoro::Task<Platform::ToolResult> run(std::string executable,
                                          std::vector<std::string> arguments) override;
    QCoro::Task<Platform::ToolResult> runLimited(std::string executable, std::vector<std::string> arguments,
                                                 Platform::ToolLimits limits) override;
    Platform::ToolResult runBlocking(const std::string &executable, const std::vector<std::string> &arguments,
                                     Platform::ToolLimits limits) override;
    bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) override;

    void script(const std::string &executable, Handler handler);
    void script(const std::string &executable, Platform::ToolResult result);
    // Bounded runs of `executable` last until their limits' cancellation, and then answer as a
    // tool ended by SIGTERM does: a tool that is still running when its caller gives up.
    void hold(const std::string &executable);
    // Held runs ended by their cancellation so far.
    int cancelledRuns() const;
    std::vector<Run> runs() const;
    void clearRuns();
    bool detachedStartsFail = false;

private:
    Platform::ToolResult answer(const std::string &executable, const std::vector<std::string> &arguments,
                                std::optional<Platform::ToolLimits> limits = std::nullopt);

    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Run> runs_;
    std::set<std::string> held_;
    int cancelled_ = 0;
};

} // namespace PlatformFakes
