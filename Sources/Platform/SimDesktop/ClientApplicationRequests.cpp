/*
 * Decides what a quit request does: with observers registered they are notified and the decision
 * is theirs, with none the Qt application is told to quit on the main thread.
 */
#include "Platform/SimDesktop/ClientApplicationRequests.h"

#include "Platform/RunLoop.h"

#include <QCoreApplication>

namespace Platform::Simulated {

Subscription ClientApplicationRequests::observeQuit(std::function<void()> handler) {
    ++*quitObservers_;
    // The counter is captured as a shared pointer, so a subscription may be reset after this
    // object is gone. It rises before the observer is added and falls after it is removed, so no
    // registered observer is ever met with a count of zero.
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
