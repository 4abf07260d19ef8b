/*
 * Declares the displays port served by the desktop client. The observers and their mutex sit
 * behind shared pointers, so subscriptions and pending deliveries can outlive the object.
 */
#pragma once

#include "Platform/Displays.h"

#include <map>
#include <memory>
#include <mutex>

namespace Platform {

class DesktopClient;

class ClientDisplays : public Displays {
public:
    explicit ClientDisplays(DesktopClient &desktop) : desktop_(desktop) {}

    std::vector<Display> displays() override;
    std::optional<Display> mainDisplay() override;
    Point pointerLocation() override;
    Subscription observeChanges(std::function<void()> callback) override;

    // From the connection's reader thread; observers are called on the main thread.
    void arrangementChanged();

private:
    using Observers = std::map<int, std::function<void()>>;
    // Not owned; it must outlive this object.
    DesktopClient &desktop_;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    // Counts up only, so ending an old subscription cannot erase a newer observer.
    int nextObserver_ = 0;
};

} // namespace Platform
