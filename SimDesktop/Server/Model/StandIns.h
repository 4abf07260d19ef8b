#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace SimDesktop {

class Loop;
class Logger;
class SessionConfig;
class SessionPaths;
class Apps;

// The supervisor of the session's stand-in applications (the Finder): started with the session,
// restarted shortly after any exit unless stopped, with their restarts counted.
class StandIns {
public:
    StandIns(Loop &loop, Logger &log, const SessionConfig &config, const SessionPaths &paths, Apps &apps)
        : loop_(loop), log_(log), config_(config), paths_(paths), apps_(apps) {}

    void startAll();
    // Throws std::invalid_argument for a name the session has no stand-in for.
    void start(const std::string &name);
    void stop(const std::string &name);
    void stopAll(); // no more restarts (shutdown)
    void exited(pid_t pid);
    bool isStandIn(pid_t pid) const;
    std::optional<double> launchDateOf(pid_t pid) const;
    nlohmann::json status() const;

private:
    struct StandIn {
        std::string bundleId;
        std::filesystem::path bundle;
        pid_t pid = 0;
        int restarts = 0;
        bool stopped = false;
        double launchDate = 0;
    };

    Loop &loop_;
    Logger &log_;
    const SessionConfig &config_;
    const SessionPaths &paths_;
    Apps &apps_;
    std::map<std::string, StandIn> standIns_;
};

} // namespace SimDesktop
