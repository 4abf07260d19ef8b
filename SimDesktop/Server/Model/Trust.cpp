/*
 * Decides whether a process is trusted by testing the configured entries in order against its
 * bundle id, executable path and, when enabled, code digest.
 */
#include "SimDesktop/Server/Model/Trust.h"

#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/System/SessionConfig.h"

namespace SimDesktop {

bool Trust::matches(const nlohmann::json &entry, pid_t pid, const std::string &bundleId,
                    const std::string &path) {
    // Stays false for an entry with neither `bundleId` nor `path`, which therefore matches
    // nothing.
    bool any = false;
    if (entry.contains("bundleId")) {
        any = true;
        if (entry["bundleId"] != bundleId)
            return false;
    }
    if (entry.contains("path")) {
        any = true;
        if (entry["path"] != path)
            return false;
    }
    if (any && entry.contains("sha256") && config_.json()["trust"]["codeIdentity"].get<bool>())
        return entry["sha256"] == codeIdentity_.ofProcess(pid);
    return any;
}

bool Trust::isTrusted(pid_t pid) {
    const auto &trust = config_.json()["trust"];
    std::string bundle = apps_.bundleIdOf(pid);
    std::string path = executableOf(pid);
    // The first match ends the search even if it says `trusted: false`; without that key it grants
    // trust.
    for (const auto &entry : trust["entries"])
        if (matches(entry, pid, bundle, path))
            return entry.value("trusted", true);
    return trust["default"].get<bool>();
}

} // namespace SimDesktop
