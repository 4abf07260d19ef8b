#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <sys/types.h>

#include <cstddef>
#include <set>
#include <vector>

namespace SimDesktop {

class Apps;
class SessionConfig;

// The system's own switching of applications, as Command-Tab does it once every tap has seen the
// key (an application's own switcher takes it before, in its tap): Command-Tab steps through the
// regular applications from the most recently active, Command-Shift-Tab steps back, and releasing
// Command brings the chosen one forward (unhidden); Escape while Command is held cancels. One
// Command-Tab thus goes back to the application used before. Off with the session's
// `systemSwitcher`.
class AppSwitching {
public:
    AppSwitching(Apps &apps, const SessionConfig &config) : apps_(apps), config_(config) {}

    // True when the system took the event: it then reaches no application.
    bool handle(const Event &e);

private:
    bool keyDown(std::uint16_t code, std::uint64_t modifiers);

    Apps &apps_;
    const SessionConfig &config_;
    std::vector<pid_t> order_; // while switching: the applications, most recently active first
    std::size_t chosen_ = 0;
    std::set<std::uint16_t> heldKeys_; // downs taken here, whose ups are ours too
};

} // namespace SimDesktop
