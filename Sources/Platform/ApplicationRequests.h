#pragma once

#include "Platform/Subscription.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {

// What the system asks of this application: a polite quit ("quit" from the Dock, a logout, a
// `killall`-free teardown) and documents to open. Both arrive on the main thread.
class ApplicationRequests {
public:
    virtual ~ApplicationRequests() = default;

    // The application's orderly end. With no observer the event loop is asked to end, so the
    // program's ordinary teardown runs; an observer (the shell's termination path) takes it over
    // and ends the loop itself when done.
    virtual Subscription observeQuit(std::function<void()> handler) = 0;
    // Paths or URLs, in the order the system gave them.
    virtual Subscription
    observeOpenDocuments(std::function<void(const std::vector<std::string> &)> handler) = 0;
};

} // namespace Platform
