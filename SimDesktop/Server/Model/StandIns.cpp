#include "SimDesktop/Server/Model/StandIns.h"

#include "SimDesktop/Protocol/ChildProcess.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/System/RootLayout.h"
#include "SimDesktop/Server/System/SessionConfig.h"
#include "SimDesktop/Server/System/SessionPaths.h"

#include <csignal>

namespace SimDesktop {

void StandIns::startAll() {
    const auto &finder = config_.json()["standIns"]["finder"];
    if (!finder["enabled"].get<bool>())
        return;
    standIns_["finder"] =
        StandIn{"com.apple.finder", RootLayout::finderBundle(paths_.root()), 0, 0, false, 0};
    start("finder");
}

void StandIns::start(const std::string &name) {
    auto it = standIns_.find(name);
    if (it == standIns_.end())
        throw std::invalid_argument("unknown stand-in " + name);
    StandIn &s = it->second;
    s.stopped = false;
    // Signal 0 delivers nothing and only tests that the process exists; the pid must be positive
    // because 0 would address the server's own process group.
    if (s.pid > 0 && ::kill(s.pid, 0) == 0)
        return;
    int windows = config_.json()["standIns"]["finder"]["windows"].get<int>();
    try {
        s.pid = apps_.spawnBundle(s.bundle, {"--windows", std::to_string(windows)}, {});
        s.launchDate = launchClock();
    } catch (const std::invalid_argument &e) {
        // A failed launch is logged, not passed on to the caller, and no retry is scheduled from
        // here.
        log_.server("cannot start the " + name + " stand-in: " + e.what());
    }
}

void StandIns::stopAll() {
    // Only sets the flags and signals no process; a later exit then brings no restart.
    for (auto &[name, s] : standIns_)
        s.stopped = true;
}

void StandIns::stop(const std::string &name) {
    auto it = standIns_.find(name);
    if (it == standIns_.end())
        throw std::invalid_argument("unknown stand-in " + name);
    // Set before the kill, so that exited sees a wanted end and not one to recover from.
    it->second.stopped = true;
    if (childRuns(it->second.pid))
        ::kill(it->second.pid, SIGKILL);
}

void StandIns::exited(pid_t pid) {
    for (auto &[name, s] : standIns_) {
        if (s.pid != pid)
            continue;
        s.pid = 0;
        if (s.stopped)
            return;
        ++s.restarts;
        // The timer gets its own copy of the name and looks the entry up again, holding no
        // reference into the map while it waits.
        std::string which = name;
        // The pause keeps a program that dies at once from being restarted in a tight loop. The
        // state is tested again afterwards, since a stop or another start may have come in
        // between.
        loop_.after(std::chrono::milliseconds(100), [this, which] {
            auto it = standIns_.find(which);
            if (it != standIns_.end() && !it->second.stopped && it->second.pid == 0)
                start(which);
        });
    }
}

nlohmann::json StandIns::status() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[name, s] : standIns_)
        out[name] = {{"bundleId", s.bundleId}, {"pid", s.pid},         {"restarts", s.restarts},
                     {"running", s.pid > 0},   {"stopped", s.stopped}, {"launchDate", s.launchDate}};
    return out;
}

bool StandIns::isStandIn(pid_t pid) const {
    for (const auto &[name, s] : standIns_)
        if (s.pid == pid)
            return true;
    return false;
}

std::optional<double> StandIns::launchDateOf(pid_t pid) const {
    // A launch date of 0 means no start has succeeded yet, so it is not reported as a date.
    for (const auto &[name, s] : standIns_)
        if (s.pid == pid && s.launchDate > 0)
            return s.launchDate;
    return std::nullopt;
}

} // namespace SimDesktop
