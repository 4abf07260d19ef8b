/*
 * Keeps a process-wide list of event handlers and passes an event through those whose mask
 * matches, each handler getting what the one before it returned. Separately, two pointers name the
 * event being dispatched, which a scope object sets and later puts back. The two halves share no
 * state: running the monitors does not make an event the current one.
 */
#include "SimDesktop/Qt/AppEventMonitors.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace SimDesktopQt {

namespace {

struct Monitor {
    std::uint64_t token = 0;
    std::uint64_t mask = 0;
    // Shared, so a handler that removes itself keeps running to its end.
    std::shared_ptr<LocalMonitor> handler;
};

// GUI thread only, like every Qt delivery.
std::vector<Monitor> monitors;
// Counts up and never goes back when a monitor is removed, so an old token cannot remove a newer
// monitor.
std::uint64_t nextToken = 1;
const SystemValues::AppEvent *current = nullptr;
const SystemValues::Event *currentRaw = nullptr;

} // namespace

std::uint64_t addLocalMonitor(std::uint64_t mask, LocalMonitor handler) {
    const std::uint64_t token = nextToken++;
    monitors.push_back({token, mask, std::make_shared<LocalMonitor>(std::move(handler))});
    return token;
}

void removeMonitor(std::uint64_t token) {
    std::erase_if(monitors, [token](const Monitor &m) { return m.token == token; });
}

std::optional<SystemValues::AppEvent> runLocalMonitors(SystemValues::AppEvent event) {
    // Types from 64 up get no bit, since a shift that wide is undefined; no monitor matches them
    // and the event comes back unchanged. Type 10 gives 0x400, which mask 0x1400 includes. The bit
    // is taken once, so a handler that changes the type does not change which later monitors run.
    const std::uint64_t bit = event.type < 64 ? std::uint64_t{1} << event.type : 0;
    // A copy: handlers may add or remove monitors; removed ones are skipped from then on.
    const std::vector<Monitor> snapshot = monitors;
    for (const Monitor &m : snapshot) {
        if (!(m.mask & bit))
            continue;
        // Looks in the live list, not the copy. A monitor added by a handler is missing from the
        // copy and first runs on the next event.
        const bool stillInstalled = std::any_of(monitors.begin(), monitors.end(),
                                                [&](const Monitor &x) { return x.token == m.token; });
        // Calling an empty std::function would throw, so such a monitor is passed over.
        if (!stillInstalled || !*m.handler)
            continue;
        auto result = (*m.handler)(event);
        if (!result)
            return std::nullopt;
        event = std::move(*result);
    }
    return event;
}

const SystemValues::AppEvent *currentAppEvent() {
    return current;
}

const SystemValues::Event *currentRawEvent() {
    return currentRaw;
}

CurrentAppEventScope::CurrentAppEventScope(const SystemValues::AppEvent &event,
                                           const SystemValues::Event &raw)
    : previous_(current), previousRaw_(currentRaw) {
    // Only the addresses are kept: both events must outlive the scope.
    current = &event;
    currentRaw = &raw;
}

CurrentAppEventScope::~CurrentAppEventScope() {
    // Scopes must end in the reverse order of their creation, or an outer event's pointer would be
    // lost.
    current = previous_;
    currentRaw = previousRaw_;
}

} // namespace SimDesktopQt
