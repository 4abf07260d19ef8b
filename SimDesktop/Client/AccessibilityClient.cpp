#include "SimDesktop/Client/AccessibilityClient.h"

namespace SimDesktop {

void AccessibilityClient::axCall(const AXCallRequest &call, ClientConnection::Completion completion,
                                 std::chrono::milliseconds deadline) {
    nlohmann::json args = {
        {"pid", call.pid}, {"window", call.window}, {"call", call.call}, {"timeout", call.timeoutSeconds}};
    if (call.node)
        args["node"] = call.node;
    if (call.call == "copyMany")
        args["names"] = call.names;
    else if (call.call == "setMany")
        args["writes"] = call.writes;
    else
        args["name"] = call.name;
    if (call.value)
        args["value"] = *call.value;
    connection_.requestAsync(Op::AXCall, args, std::move(completion), deadline);
}

} // namespace SimDesktop
