#pragma once

#include "Platform/DarwinNotifications.h"
#include "Platform/DarwinObservers.h"

namespace Platform::Simulated {

class DesktopClient;

class ClientDarwinNotifications : public DarwinNotifications {
public:
    explicit ClientDarwinNotifications(DesktopClient &desktop) : desktop_(desktop) {}

    void addObserver(const void *observer, const std::string &name, Callback callback) override;
    void removeObserver(const void *observer, const std::string &name) override;
    void post(const std::string &name) override;

    // On the connection's reader thread: calls the observers of `name` right there. Callbacks must
    // not wait for a thread that may be removing an observer.
    void received(const std::string &name);

private:
    DesktopClient &desktop_;
    DarwinObservers observers_;
};

} // namespace Platform::Simulated
