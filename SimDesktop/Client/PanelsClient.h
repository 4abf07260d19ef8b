#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <string>

namespace SimDesktop {

// The desktop's open and save panels and its alerts.
class PanelsClient {
public:
    explicit PanelsClient(ClientConnection &connection) : connection_(connection) {}
    PanelsClient(const PanelsClient &) = delete;
    PanelsClient &operator=(const PanelsClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    // `kind`: open, save or alert; the answer (or the hand-back to the program's own panel) comes
    // to `completion`, which a scripted session may hold until its harness answers.
    void panel(const std::string &kind, const nlohmann::json &options,
               ClientConnection::Completion completion, std::chrono::milliseconds deadline);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
