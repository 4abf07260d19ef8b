#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;
class Logger;
class SessionPaths;
class Apps;

// The per-user login items registry: the status of each main application's login item, keyed by
// its bundle identifier, kept in a file of the session's home so it survives the program's
// restarts. Statuses: "notRegistered", "enabled", "requiresApproval", "notFound".
class LoginItems {
public:
    LoginItems(Connections &connections, Logger &log, const SessionPaths &paths, Apps &apps)
        : connections_(connections), log_(log), paths_(paths), apps_(apps) {}

    // Op::LoginItem {action: "status"|"register"|"unregister"} -> {status}; false for other ops.
    bool handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args);

    // ---- the harness's view and hooks ----
    nlohmann::json list() const { return load(); }
    // The next `count` registrations (or unregistrations) fail (-1: always).
    void failNext(bool registering, int count) { (registering ? failRegister_ : failUnregister_) = count; }
    // With approval on, a registration waits for the user's approval.
    void setNeedsApproval(bool on) { needsApproval_ = on; }
    // Throws std::out_of_range unless the bundle's login item waits for approval.
    void approve(const std::string &bundleId);
    void remove(const std::string &bundleId) { set(bundleId, "notRegistered"); }

private:
    std::filesystem::path file() const;
    nlohmann::json load() const;
    void save(const nlohmann::json &registry);
    std::string statusOf(const std::string &bundleId) const;
    void set(const std::string &bundleId, const std::string &status);

    Connections &connections_;
    Logger &log_;
    const SessionPaths &paths_;
    Apps &apps_;
    int failRegister_ = 0; // -1: always
    int failUnregister_ = 0;
    bool needsApproval_ = false;
};

} // namespace SimDesktop
