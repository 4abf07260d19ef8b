#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

namespace SimDesktop {

// The activities processes declare (the system's power assertions): held until their process
// ends one or its last application connection closes.
class ProcessActivities {
public:
    std::uint64_t begin(pid_t pid, std::uint64_t options, std::string reason);
    // Only the process that began an activity ends it.
    void end(pid_t pid, std::uint64_t token);
    void endAllOf(pid_t pid);
    nlohmann::json list() const;

private:
    struct Activity {
        pid_t pid;
        std::uint64_t options;
        std::string reason;
    };
    std::map<std::uint64_t, Activity> activities_;
    std::uint64_t next_ = 1;
};

} // namespace SimDesktop
