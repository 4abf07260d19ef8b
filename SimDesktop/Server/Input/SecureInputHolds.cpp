/*
 * Counts secure-input holds per process from two sources, a process's own connections and requests
 * made on its behalf. Both add to holds_, while onBehalf_ remembers the second share so that
 * ending one source leaves the other's holds counted.
 */
#include "SimDesktop/Server/Input/SecureInputHolds.h"

#include <csignal>
#include <stdexcept>
#include <string>

namespace SimDesktop {

void SecureInputHolds::release(pid_t pid, int count) {
    // Erasing at zero matters because active() only tests whether the map is empty.
    if ((holds_[pid] -= count) <= 0)
        holds_.erase(pid);
}

void SecureInputHolds::hold(Connection &c, bool on) {
    if (on) {
        ++c.secureInputHolds;
        ++holds_[c.pid];
    } else if (c.secureInputHolds > 0) {
        --c.secureInputHolds;
        release(c.pid, 1);
    }
}

void SecureInputHolds::holdFor(pid_t pid, bool on) {
    if (on) {
        // Signal 0 delivers nothing and only probes the pid; zero or negative values would address
        // process groups.
        if (pid <= 0 || ::kill(pid, 0) != 0)
            throw std::out_of_range("no process " + std::to_string(pid));
        ++holds_[pid];
        ++onBehalf_[pid];
    } else if (auto it = onBehalf_.find(pid); it != onBehalf_.end()) {
        if (--it->second <= 0)
            onBehalf_.erase(it);
        release(pid, 1);
    }
}

void SecureInputHolds::connectionClosed(const Connection &c) {
    if (c.secureInputHolds > 0)
        release(c.pid, c.secureInputHolds);
}

void SecureInputHolds::processExited(pid_t pid) {
    if (auto it = onBehalf_.find(pid); it != onBehalf_.end()) {
        // Gives back only the on-behalf share; connectionClosed() returns the rest.
        release(pid, it->second);
        onBehalf_.erase(it);
    }
}

nlohmann::json SecureInputHolds::holders() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[pid, n] : holds_)
        out[std::to_string(pid)] = n;
    return out;
}

} // namespace SimDesktop
