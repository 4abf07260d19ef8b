#include "Platform/SimDesktop/ClientActivities.h"

#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

Activities::Token ClientActivities::begin(std::uint64_t options, const std::string &reason) {
    try {
        return system_.beginActivity(options, reason);
    } catch (const SimDesktop::ClientError &) {
        return 0;
    } catch (const nlohmann::json::exception &) {
        return 0;
    }
}

void ClientActivities::end(Token token) {
    if (token == 0)
        return;
    // Ending is a local call on the system: nobody, least of all a thread about to post a decided
    // key, waits for the desktop's answer.
    try {
        system_.endActivity(token);
    } catch (const SimDesktop::ClientError &) {
    }
}

} // namespace Platform::Simulated
