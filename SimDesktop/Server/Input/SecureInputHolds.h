#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <map>
#include <sys/types.h>

namespace SimDesktop {

// Who holds secure input: counted per process, from its own connections (released when they
// close) and on its behalf by the control tool (released when the process ends).
class SecureInputHolds {
public:
    void hold(Connection &c, bool on);
    // Throws std::out_of_range when no such process runs; the caller watches it for its end.
    void holdFor(pid_t pid, bool on);
    void connectionClosed(const Connection &c);
    void processExited(pid_t pid);
    bool heldOnBehalfOf(pid_t pid) const { return onBehalf_.count(pid) > 0; }
    bool active() const { return !holds_.empty(); }
    nlohmann::json holders() const;

private:
    void release(pid_t pid, int count);

    std::map<pid_t, int> holds_; // per process
    std::map<pid_t, int> onBehalf_;
};

} // namespace SimDesktop
