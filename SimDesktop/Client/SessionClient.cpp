/*
 * Sends the session's status query and control commands over the shared connection; both control
 * calls build the same `argv` request and differ in how the reply is delivered.
 */
#include "SimDesktop/Client/SessionClient.h"

namespace SimDesktop {

nlohmann::json SessionClient::status() {
    return connection_.request(Op::Status);
}

nlohmann::json SessionClient::control(const std::vector<std::string> &argv) {
    return connection_.request(Op::Control, {{"argv", argv}});
}

void SessionClient::controlAsync(const std::vector<std::string> &argv,
                                 ClientConnection::Completion completion) {
    connection_.requestAsync(Op::Control, {{"argv", argv}}, std::move(completion));
}

} // namespace SimDesktop
