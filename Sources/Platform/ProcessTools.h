#pragma once

#include "Platform/SystemPaths.h"
#include "Platform/Tools.h"

namespace Platform {

// Runs tools as real child processes, with the system's paths mapped into the desktop's root, so a
// mapped path never runs a host program of the same name.
class ProcessTools : public Tools {
public:
    explicit ProcessTools(const SystemPaths &paths) : paths_(paths) {}

    QCoro::Task<ToolResult> run(std::string executable, std::vector<std::string> arguments) override;
    bool startDetached(const std::string &executable, const std::vector<std::string> &arguments) override;

    // The program and argv actually started: the executable resolved, and for "/bin/sh -c" the
    // script's own "/usr/bin/open" token.
    std::pair<std::string, std::vector<std::string>> resolved(const std::string &executable,
                                                              std::vector<std::string> arguments) const;

private:
    const SystemPaths &paths_;
};

} // namespace Platform
