#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <sys/types.h>

namespace SimDesktop {

// One accepted client socket.
struct Connection {
    enum class Role { None, App, Tap, Tool, Control };

    int fd = -1;
    std::uint64_t token = 0;
    bool onControlSocket = false;
    Role role = Role::None;
    pid_t pid = 0; // kernel identity (SO_PEERCRED)
    uid_t uid = 0;
    std::string claimedBundleId;
    std::uint32_t tapId = 0; // on a tap connection
    std::set<std::string> darwinNames;
    bool observesWorkspace = false; // asked for the workspace's notices
    int secureInputHolds = 0;
    // The application answers Accessibility for its own controls (AppAXState servesTree).
    bool servesTree = false;
    // The client answers for its application and window elements (handshake confirmsAX).
    bool confirmsAX = false;
    // Trust as last computed for posting, valid while the configuration generation matches.
    bool trusted = false;
    std::uint64_t trustGeneration = ~std::uint64_t{0};

    std::deque<std::string> output; // frames the socket did not take yet
    std::size_t outputBytes = 0;
    bool closing = false;
};

} // namespace SimDesktop
