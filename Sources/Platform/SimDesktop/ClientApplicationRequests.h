#pragma once

#include "Platform/ApplicationRequests.h"
#include "Platform/MainQueueObservers.h"

#include <atomic>
#include <memory>

namespace Platform::Simulated {

// The desktop's "quit" and "openDocuments" commands to this application, handed to the main
// thread. The connection's reader thread calls `quit`/`openDocuments`.
class ClientApplicationRequests : public ApplicationRequests {
public:
    Subscription observeQuit(std::function<void()> handler) override;
    Subscription observeOpenDocuments(std::function<void(const std::vector<std::string> &)> handler) override;

    void quit();
    void openDocuments(const std::vector<std::string> &urls) { documents_.notify(urls); }

private:
    MainQueueObservers<> quit_;
    MainQueueObservers<std::vector<std::string>> documents_;
    std::shared_ptr<std::atomic<int>> quitObservers_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace Platform::Simulated
