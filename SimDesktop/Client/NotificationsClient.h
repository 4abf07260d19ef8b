#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <mutex>
#include <set>
#include <string>

namespace SimDesktop {

// Darwin notifications across the session (posted names come to the connection's Darwin handler)
// and the session's dictionary.
class NotificationsClient {
public:
    // Observes again, after the connection is made again, every name still observed.
    explicit NotificationsClient(ClientConnection &connection);
    NotificationsClient(const NotificationsClient &) = delete;
    NotificationsClient &operator=(const NotificationsClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    // Counted: the desktop stops sending a name when it was unobserved as often as observed.
    void observeDarwin(const std::string &name);
    void unobserveDarwin(const std::string &name);
    void postDarwin(const std::string &name);
    nlohmann::json sessionDictionary();

private:
    ClientConnection &connection_;
    std::mutex observedMutex_;
    std::multiset<std::string> observed_;
};

} // namespace SimDesktop
