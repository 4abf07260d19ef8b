#pragma once

#include <functional>
#include <string>

namespace Platform {

// System-wide, payload-free notifications by name. Callbacks run on the desktop connection's
// reader thread, so they arrive even while the main thread is busy; a callback that needs the main
// thread hops there itself. The observer is not retained and must be removed before it dies.
class DarwinNotifications {
public:
    using Callback = std::function<void(const std::string &name)>;

    virtual ~DarwinNotifications() = default;

    virtual void addObserver(const void *observer, const std::string &name, Callback callback) = 0;
    virtual void removeObserver(const void *observer, const std::string &name) = 0;
    virtual void post(const std::string &name) = 0;
};

} // namespace Platform
