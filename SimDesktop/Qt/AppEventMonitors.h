#pragma once

#include "SystemValues/AppEvent.h"

#include <cstdint>
#include <functional>
#include <optional>

// Application-local event monitors and the raw event being dispatched. Monitors run on the GUI
// thread in installation order, before any Qt delivery, on events dispatched to this process
// (events swallowed by taps never arrive). A handler returning nothing consumes the event: no
// widget, shortcut or menu sees it; returning an event (possibly changed) passes that on.
namespace SimDesktopQt {

using LocalMonitor = std::function<std::optional<SystemValues::AppEvent>(const SystemValues::AppEvent &)>;

// `mask` holds one bit per event type (1 << type), e.g. 0x1400 for key-down and flags-changed.
std::uint64_t addLocalMonitor(std::uint64_t mask, LocalMonitor handler);
// Safe inside a handler; an unknown token is ignored.
void removeMonitor(std::uint64_t token);

// Runs the monitors for `event`; nothing when one consumed it.
std::optional<SystemValues::AppEvent> runLocalMonitors(SystemValues::AppEvent event);

// The event being dispatched into Qt right now, or null outside a dispatch.
const SystemValues::AppEvent *currentAppEvent();
// The same event with every field as delivered (scroll deltas, field 42 …), or null.
const SystemValues::Event *currentRawEvent();

// Marks `event` as the one being dispatched for the scope's lifetime (scopes nest).
class CurrentAppEventScope {
public:
    CurrentAppEventScope(const SystemValues::AppEvent &event, const SystemValues::Event &raw);
    ~CurrentAppEventScope();
    CurrentAppEventScope(const CurrentAppEventScope &) = delete;
    CurrentAppEventScope &operator=(const CurrentAppEventScope &) = delete;

private:
    const SystemValues::AppEvent *previous_;
    const SystemValues::Event *previousRaw_;
};

} // namespace SimDesktopQt
