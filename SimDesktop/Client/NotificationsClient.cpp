/*
 * Keeps a local multiset of observed Darwin names beside the desktop's own state. Observing sends
 * a request every time, while unobserving sends one only when the last local count goes; a
 * reconnect replays each distinct name once.
 */
#include "SimDesktop/Client/NotificationsClient.h"

#include <vector>

namespace SimDesktop {

NotificationsClient::NotificationsClient(ClientConnection &connection) : connection_(connection) {
    connection_.addRestoreStep([this] {
        std::vector<std::string> names;
        {
            // The names are copied out so that the lock is not held while the requests below wait
            // for replies.
            std::lock_guard lock(observedMutex_);
            std::set<std::string> unique(observed_.begin(), observed_.end());
            names.assign(unique.begin(), unique.end());
        }
        for (const auto &name : names)
            connection_.request(Op::ObserveDarwin, {{"name", name}});
    });
}

void NotificationsClient::observeDarwin(const std::string &name) {
    connection_.request(Op::ObserveDarwin, {{"name", name}});
    // Counted only after the request succeeded; a throw leaves the count as it was.
    std::lock_guard lock(observedMutex_);
    observed_.insert(name);
}

void NotificationsClient::unobserveDarwin(const std::string &name) {
    {
        std::lock_guard lock(observedMutex_);
        auto it = observed_.find(name);
        if (it == observed_.end())
            return;
        observed_.erase(it);
        // With a name observed twice, the first call stops here and the second sends the request.
        if (observed_.count(name) > 0)
            return;
    }
    connection_.request(Op::UnobserveDarwin, {{"name", name}});
}

void NotificationsClient::postDarwin(const std::string &name) {
    connection_.request(Op::PostDarwin, {{"name", name}});
}

nlohmann::json NotificationsClient::sessionDictionary() {
    return connection_.request(Op::SessionDictionary);
}

} // namespace SimDesktop
