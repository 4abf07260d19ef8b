#include "Platform/SimDesktop/ClientApplicationRequests.h"

#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include <QCoreApplication>

namespace Platform::Simulated {

ApplicationRequests &DesktopClient::applicationRequests() {
    std::lock_guard lock(areaMutex_);
    if (!applicationRequests_)
        applicationRequests_ = std::make_shared<ClientApplicationRequests>();
    return *applicationRequests_;
}

Subscription ClientApplicationRequests::observeQuit(std::function<void()> handler) {
    ++*quitObservers_;
    return Subscription([observers = quitObservers_,
                         inner = std::make_shared<Subscription>(quit_.add(std::move(handler)))]() mutable {
        inner->reset();
        --*observers;
    });
}

Subscription ClientApplicationRequests::observeOpenDocuments(
    std::function<void(const std::vector<std::string> &)> handler) {
    return documents_.add(std::move(handler));
}

void ClientApplicationRequests::quit() {
    if (*quitObservers_ > 0) {
        quit_.notify();
        return;
    }
    RunLoop::performOnMain([] {
        if (auto *application = QCoreApplication::instance())
            application->quit();
    });
}

} // namespace Platform::Simulated
