/*
 * Forwards a panel request without waiting; the completion may run on the calling thread if
 * sending fails.
 */
#include "SimDesktop/Client/PanelsClient.h"

namespace SimDesktop {

void PanelsClient::panel(const std::string &kind, const nlohmann::json &options,
                         ClientConnection::Completion completion, std::chrono::milliseconds deadline) {
    connection_.requestAsync(Op::Panel, {{"kind", kind}, {"options", options}}, std::move(completion),
                             deadline);
}

} // namespace SimDesktop
