#pragma once

#include "Platform/Displays.h"
#include "Platform/MainQueueObservers.h"

namespace Platform::Simulated {

class DesktopClient;

class ClientDisplays : public Displays {
public:
    explicit ClientDisplays(DesktopClient &desktop) : desktop_(desktop) {}

    std::vector<Display> displays() override;
    std::optional<Display> mainDisplay() override;
    std::optional<SystemValues::Point> pointerLocation() override;
    Subscription observeChanges(std::function<void()> callback) override;

    // From the connection's reader thread; observers are called on the main thread.
    void arrangementChanged();

private:
    DesktopClient &desktop_;
    MainQueueObservers<> observers_;
};

} // namespace Platform::Simulated
