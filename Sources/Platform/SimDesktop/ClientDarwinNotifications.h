#pragma once

#include "Platform/DarwinNotifications.h"
#include "Platform/DarwinObservers.h"

namespace SimDesktop {
class NotificationsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientDarwinNotifications : public DarwinNotifications {
public:
    explicit ClientDarwinNotifications(SimDesktop::NotificationsClient &notifications)
        : notifications_(notifications) {}

    void addObserver(const void *observer, const std::string &name, Callback callback) override;
    void removeObserver(const void *observer, const std::string &name) override;
    void post(const std::string &name) override;

    // On the connection's reader thread: calls the observers of `name` right there. Callbacks must
    // not wait for a thread that may be removing an observer.
    void received(const std::string &name);

private:
    SimDesktop::NotificationsClient &notifications_;
    DarwinObservers observers_;
};

} // namespace Platform::Simulated
