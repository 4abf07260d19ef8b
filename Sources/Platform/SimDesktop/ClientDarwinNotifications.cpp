#include "Platform/SimDesktop/ClientDarwinNotifications.h"

#include "SimDesktop/Client/NotificationsClient.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

// The desktop is told once per name and process; the rest is bookkeeping here.
void ClientDarwinNotifications::addObserver(const void *observer, const std::string &name,
                                            Callback callback) {
    if (observers_.add(observer, name, std::move(callback))) {
        try {
            notifications_.observeDarwin(name);
        } catch (const ClientError &) {
        }
    }
}

// The round trip follows the removal, so a delivery in progress is not kept waiting on it.
void ClientDarwinNotifications::removeObserver(const void *observer, const std::string &name) {
    if (observers_.remove(observer, name)) {
        try {
            notifications_.unobserveDarwin(name);
        } catch (const ClientError &) {
        }
    }
}

void ClientDarwinNotifications::post(const std::string &name) {
    try {
        notifications_.postDarwin(name);
    } catch (const ClientError &) {
    }
}

void ClientDarwinNotifications::received(const std::string &name) {
    observers_.deliver(name);
}

} // namespace Platform::Simulated
