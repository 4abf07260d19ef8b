#pragma once

#include "SimDesktop/Server/System/CodeIdentity.h"

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace SimDesktop {

class Apps;
class SessionConfig;

// Who is trusted: the configuration's `trust` entries (first match wins) over its default, and the
// applications that asked for trust with a prompt.
class Trust {
public:
    Trust(const SessionConfig &config, Apps &apps) : config_(config), apps_(apps) {}

    bool isTrusted(pid_t pid);
    // With `trust.codeIdentity` on, an entry holding "sha256" also needs the process's image to
    // have that digest, so a rebuilt binary loses the trust its predecessor had.
    bool matches(const nlohmann::json &entry, pid_t pid, const std::string &bundleId,
                 const std::string &path);
    CodeIdentity &codeIdentity() { return codeIdentity_; }
    nlohmann::json &prompts() { return prompts_; }

private:
    const SessionConfig &config_;
    Apps &apps_;
    CodeIdentity codeIdentity_;
    nlohmann::json prompts_ = nlohmann::json::array();
};

} // namespace SimDesktop
