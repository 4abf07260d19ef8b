/*
 * Queues quit and open-document requests on the desktop and delivers them to whichever observers
 * are registered at delivery time. An observer added after the request but before the next settle
 * is therefore still reached.
 */
#include "Platform/Fakes/FakeApplicationRequests.h"

#include "Platform/Fakes/FakeDesktop.h"

namespace PlatformFakes {

namespace {

// Registers `handler` under a fresh id; the subscription removes it if the list still exists.
template <typename Handler>
Platform::Subscription enlist(const std::shared_ptr<std::map<int, Handler>> &list, int id, Handler handler) {
    (*list)[id] = std::move(handler);
    // A weak reference lets a subscription outlive this object: removal then does nothing.
    std::weak_ptr<std::map<int, Handler>> weak = list;
    return Platform::Subscription([weak, id] {
        if (auto live = weak.lock())
            live->erase(id);
    });
}

} // namespace

Platform::Subscription FakeApplicationRequests::observeQuit(std::function<void()> handler) {
    return enlist(quit_, next_++, std::move(handler));
}

Platform::Subscription
FakeApplicationRequests::observeOpenDocuments(std::function<void(const std::vector<std::string> &)> handler) {
    return enlist(documents_, next_++, std::move(handler));
}

void FakeApplicationRequests::requestQuit() {
    desktop_.enqueue([this, weak = std::weak_ptr(quit_)] {
        auto observers = weak.lock();
        // The list dies with this object, so this check also keeps the queued closure from using a
        // dangling this.
        if (!observers)
            return;
        if (observers->empty())
            ++loopEndings_;
        // Iterating over a copy lets a handler add or drop subscriptions. One dropped during
        // delivery is still called in this round.
        const auto copy = *observers;
        for (const auto &[id, handler] : copy)
            handler();
    });
}

void FakeApplicationRequests::openDocuments(std::vector<std::string> urls) {
    desktop_.enqueue([weak = std::weak_ptr(documents_), urls = std::move(urls)] {
        auto observers = weak.lock();
        // Unlike a quit, documents that find no observer are dropped without being counted.
        if (!observers)
            return;
        const auto copy = *observers;
        for (const auto &[id, handler] : copy)
            handler(urls);
    });
}

} // namespace PlatformFakes
