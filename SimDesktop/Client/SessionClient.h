#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <string>
#include <vector>

namespace SimDesktop {

// The session itself, for the tool and control roles: its status and the control tool's commands.
class SessionClient {
public:
    explicit SessionClient(ClientConnection &connection) : connection_(connection) {}
    SessionClient(const SessionClient &) = delete;
    SessionClient &operator=(const SessionClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    nlohmann::json status();
    // Runs a control-tool command (argv as typed after the tool's name) and returns its JSON
    // result. State-changing commands need Role::Control.
    nlohmann::json control(const std::vector<std::string> &argv);
    // The same without waiting; the completion runs on the reader thread.
    void controlAsync(const std::vector<std::string> &argv, ClientConnection::Completion completion);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
