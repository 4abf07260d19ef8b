#pragma once

#include "Platform/EventSource.h"
#include "Platform/EventTap.h"
#include "Platform/TapInfo.h"
#include "SystemValues/AppEvent.h"
#include "SystemValues/Event.h"

#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace Platform {

// Events and taps: creating events, tapping the system-wide event stream, posting into it.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    // Null when the process is not trusted, the desktop is unreachable or creation is refused.
    virtual std::shared_ptr<EventTap> createTap(SystemValues::TapPoint point,
                                                SystemValues::TapPlacement placement,
                                                SystemValues::TapOptions options,
                                                std::uint64_t eventsOfInterest, TapCallback callback) = 0;
    // The tap list in two calls, as the system gives it: first the count, then at most `maxCount`
    // records (the list may have changed in between). Nothing on failure.
    virtual std::optional<std::uint32_t> tapCount() = 0;
    virtual std::optional<std::vector<TapInfo>> tapList(std::uint32_t maxCount) = 0;

    // Posting is asynchronous and FIFO from any thread; an event posted inside a tap callback is
    // routed after the current one. `postToProcess` skips every tap and reaches that process only.
    virtual void post(SystemValues::TapPoint point, const SystemValues::Event &event) = 0;
    virtual void postToProcess(pid_t pid, const SystemValues::Event &event) = 0;

    // The modifier state of a source state: HID = what the keyboards hold; combined = that plus
    // what posted flag changes hold.
    virtual std::uint64_t flagsState(SystemValues::SourceState state) = 0;

    // Creation may fail; the caller reports it.
    virtual std::optional<EventSource> createSource(SystemValues::SourceState state) = 0;
    virtual std::optional<SystemValues::Event> createKeyboardEvent(const EventSource *source,
                                                                   std::uint16_t keyCode, bool keyDown) = 0;
    virtual std::optional<SystemValues::Event> createMouseEvent(const EventSource *source, std::uint32_t type,
                                                                SystemValues::Point location,
                                                                std::uint32_t button) = 0;
    virtual std::optional<SystemValues::Event> createScrollEvent(const EventSource *source,
                                                                 SystemValues::ScrollUnit unit,
                                                                 std::int32_t wheel1,
                                                                 std::int32_t wheel2) = 0;
    // The empty event, located at the pointer.
    virtual std::optional<SystemValues::Event> createEvent(const EventSource *source) = 0;
    // A system-defined "other" event built at the application level (media keys).
    virtual std::optional<SystemValues::AppEvent>
    createOtherEvent(std::uint32_t type, SystemValues::Point location, std::uint64_t modifierFlags,
                     std::uint64_t timestamp, std::int64_t windowNumber, std::int32_t subtype,
                     std::int64_t data1, std::int64_t data2) = 0;
    // The application-level form, with characters from the current layout; nothing when the
    // conversion fails.
    virtual std::optional<SystemValues::AppEvent> appEvent(const SystemValues::Event &event) = 0;
};

} // namespace Platform
