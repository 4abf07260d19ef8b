#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace SimDesktop {

class EventsClient;
namespace Socket {
struct Buffer;
}

// An event tap with its own connection to the server. The owner watches `fd()` for readability
// in the loop that holds the tap's source and calls `dispatch()` there, so the callback runs on
// that thread and only while that loop runs.
class Tap {
public:
    // Gets the event as it stands at this tap's position. Return true to pass it on (changed in
    // place, or replaced by assigning another event), false to swallow it. For the pseudo-types
    // 0xFFFFFFFE/0xFFFFFFFF (the tap was disabled) the result is ignored.
    using Callback = std::function<bool(Event &event)>;

    // Null when the process is untrusted, the server is unreachable or creation fails.
    // A tap is created enabled and placed in the list before this returns.
    static std::unique_ptr<Tap> create(EventsClient &events, TapPoint point, TapPlacement placement,
                                       TapOptions options, std::uint64_t eventsOfInterest, Callback callback);
    ~Tap();
    Tap(const Tap &) = delete;
    Tap &operator=(const Tap &) = delete;

    std::uint32_t id() const { return id_; }
    int fd() const { return fd_; }
    // Reads everything available without blocking, drops requests the server already gave up on,
    // runs the callback for the rest in order and answers. Returns false once the tap is invalid.
    bool dispatch();

    void setEnabled(bool enabled);
    // Live: asks the server. False when invalid or unreachable.
    bool isEnabled() const;
    // False after `invalidate`, after the server invalidated it, or when the server is gone.
    bool isValid() const;
    void invalidate();

private:
    Tap(EventsClient &events, int fd, std::uint32_t id, std::uint32_t options, Callback callback);
    void markInvalid();

    EventsClient &events_;
    int fd_ = -1;
    std::uint32_t id_ = 0;
    std::uint32_t options_ = 0;
    Callback callback_;
    std::atomic<bool> valid_{true};
    std::unique_ptr<Socket::Buffer> buffer_;
};

} // namespace SimDesktop
