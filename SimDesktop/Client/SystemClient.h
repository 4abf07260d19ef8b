#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <string>
#include <vector>

namespace SimDesktop {

// The services of the system around the applications: displays, trust, secure input, the
// version and settings of the system, the keyboard layout, activities and the session log.
class SystemClient {
public:
    explicit SystemClient(ClientConnection &connection) : connection_(connection) {}
    SystemClient(const SystemClient &) = delete;
    SystemClient &operator=(const SystemClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    std::vector<Display> displays();
    bool isTrusted(bool prompt = false);
    void setSecureInput(bool enabled);
    bool secureInputEnabled();
    OSVersion osVersion();
    SystemSettings settings();
    TranslateResult translate(std::uint32_t keyCode, bool down, std::uint32_t modifiers,
                              std::uint32_t keyboardType, std::uint32_t deadKeyState);
    nlohmann::json currentLayout();
    std::uint64_t beginActivity(std::uint64_t options, const std::string &reason);
    // Does not wait for the answer, which only confirms: the connection's order still puts the end
    // before whatever this client sends next.
    void endActivity(std::uint64_t token);
    // Never fails the caller; dropped when the server is gone.
    void log(const std::string &subsystem, const std::string &category, const std::string &level,
             const std::string &message) noexcept;

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
