/*
 * Creates input events, posts them and taps the event stream through the events client. Events are
 * built in this process and stamped with the time and the source's state; only those that need the
 * pointer's position ask for it. Keyboard, mouse, scroll and media creations first consult a table
 * of ordered failures, which another thread may fill. Client errors do not leave the tap, post and
 * state calls: they become null, nullopt, zero or a lost event.
 */
#include "Platform/SimDesktop/ClientEventSystem.h"

#include "Platform/SimDesktop/ClientEventTap.h"

#include "Base/Clock.h"
#include "SimDesktop/Client/EventsClient.h"
#include "SimDesktop/Client/Tap.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

namespace {

// Gives a new event its creation time. Without a source, the source state stays as the event's
// builder left it.
void stamp(SystemValues::Event &event, const EventSource *source) {
    event.timestamp = Base::Clock::uptimeNanoseconds();
    if (source)
        event.setIntegerField(SystemValues::EventField::SourceStateID,
                              static_cast<std::int64_t>(source->state));
}

} // namespace

std::shared_ptr<EventTap> ClientEventSystem::createTap(SystemValues::TapPoint point,
                                                       SystemValues::TapPlacement placement,
                                                       SystemValues::TapOptions options,
                                                       std::uint64_t eventsOfInterest, TapCallback callback) {
    try {
        // The tap wants a bool where the platform's callback returns a verdict: `pass` gives true,
        // any other verdict false. The callback is moved into the lambda, so the tap keeps it
        // alive.
        auto tap = SimDesktop::Tap::create(events_, point, placement, options, eventsOfInterest,
                                           [callback = std::move(callback)](SystemValues::Event &event) {
                                               return callback(event) == TapVerdict::pass;
                                           });
        // `create` can also fail without throwing; both kinds of failure reach the caller as null.
        if (!tap)
            return nullptr;
        return std::make_shared<ClientEventTap>(std::move(tap));
    } catch (const ClientError &) {
        return nullptr;
    }
}

std::optional<std::uint32_t> ClientEventSystem::tapCount() {
    try {
        return static_cast<std::uint32_t>(events_.tapList().size());
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

std::optional<std::vector<TapInfo>> ClientEventSystem::tapList(std::uint32_t maxCount) {
    try {
        std::vector<TapInfo> out;
        for (const auto &record : events_.tapList()) {
            // Checked before adding, so a `maxCount` of 0 gives an empty list, and 2 with three
            // taps gives the first two. The whole list is fetched either way.
            if (out.size() >= maxCount)
                break;
            TapInfo info;
            info.eventTapID = record.eventTapID;
            // The numbers are cast without a range check, so a value unknown to the enum is passed
            // through unchanged.
            info.tapPoint = static_cast<SystemValues::TapPoint>(record.tapPoint);
            info.options = static_cast<SystemValues::TapOptions>(record.options);
            info.eventsOfInterest = record.eventsOfInterest;
            info.tappingProcess = record.tappingProcess;
            info.processBeingTapped = record.processBeingTapped;
            info.enabled = record.enabled;
            info.minUsecLatency = static_cast<float>(record.minUsecLatency);
            info.avgUsecLatency = static_cast<float>(record.avgUsecLatency);
            info.maxUsecLatency = static_cast<float>(record.maxUsecLatency);
            out.push_back(info);
        }
        return out;
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

void ClientEventSystem::post(SystemValues::TapPoint point, const SystemValues::Event &event) {
    try {
        // The tap point is cast by number, so both enums must keep the same values for the tap
        // points. Changing one alone would send events to the wrong place.
        events_.post(static_cast<SimDesktop::PostTarget>(point), event);
    } catch (const ClientError &) {
        // Posting is fire-and-forget, as on the real system: a gone desktop loses the event.
    }
}

void ClientEventSystem::postToProcess(pid_t pid, const SystemValues::Event &event) {
    try {
        events_.post(SimDesktop::PostTarget::Pid, event, pid);
    } catch (const ClientError &) {
    }
}

std::uint64_t ClientEventSystem::flagsState(SystemValues::SourceState state) {
    try {
        return events_.sourceFlagsState(state);
    } catch (const ClientError &) {
        // Zero is also the answer when no flag is set, so a caller cannot tell a failed request
        // from that state.
        return 0;
    }
}

void ClientEventSystem::failCreations(const std::string &kind, int count) {
    std::lock_guard lock(failuresMutex_);
    // Replaces what was left of an earlier order instead of adding to it; a count of 0 cancels the
    // order.
    failures_[kind] = count;
}

// Tells whether this creation has to fail and, if so, uses up one ordered failure. The lock covers
// test and decrement together, so two threads cannot spend the same one.
bool ClientEventSystem::creationFails(const std::string &kind) {
    std::lock_guard lock(failuresMutex_);
    // The specific kind is tried before "any", and one call spends at most one count. With
    // keyboard at 1 and any at 1, the first key event uses up the former, the second the latter,
    // and the third is created.
    for (const std::string &key : {kind, std::string("any")}) {
        auto it = failures_.find(key);
        if (it != failures_.end() && it->second > 0) {
            --it->second;
            return true;
        }
    }
    return false;
}

std::optional<EventSource> ClientEventSystem::createSource(SystemValues::SourceState state) {
    // Built locally with user data 0, so this does not fail and spends no ordered failure.
    return EventSource{state, 0};
}

std::optional<SystemValues::Event>
ClientEventSystem::createKeyboardEvent(const EventSource *source, std::uint16_t keyCode, bool keyDown) {
    if (creationFails("keyboard"))
        return std::nullopt;
    // The source's user data travels in the event; without a source it is 0.
    SystemValues::Event e = SystemValues::Event::keyboard(keyCode, keyDown, source ? source->userData : 0);
    stamp(e, source);
    return e;
}

std::optional<SystemValues::Event> ClientEventSystem::createMouseEvent(const EventSource *source,
                                                                       std::uint32_t type,
                                                                       SystemValues::Point location,
                                                                       std::uint32_t button) {
    if (creationFails("mouse"))
        return std::nullopt;
    SystemValues::Event e = SystemValues::Event::mouse(type, location, button, source ? source->userData : 0);
    stamp(e, source);
    return e;
}

std::optional<SystemValues::Event> ClientEventSystem::createScrollEvent(const EventSource *source,
                                                                        SystemValues::ScrollUnit unit,
                                                                        std::int32_t wheel1,
                                                                        std::int32_t wheel2) {
    // Comes before the pointer query, so an ordered failure is spent even when the scroll could
    // not have been made anyway.
    if (creationFails("scroll"))
        return std::nullopt;
    // Scrolls happen where the pointer is: without the desktop there is no place to give.
    const auto pointer = displays_.pointerLocation();
    if (!pointer)
        return std::nullopt;
    SystemValues::Event e = SystemValues::Event::scroll(unit, wheel1, wheel2, source ? source->userData : 0);
    // `scroll` takes no location, so it is filled in afterwards.
    e.location = *pointer;
    stamp(e, source);
    return e;
}

std::optional<SystemValues::Event> ClientEventSystem::createEvent(const EventSource *source) {
    try {
        // Asks the events client directly, so an unreachable desktop throws and gives nullopt. No
        // ordered failure applies to this kind of event.
        SystemValues::Event e = SystemValues::Event::empty(events_.pointerLocation());
        stamp(e, source);
        return e;
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

std::optional<SystemValues::AppEvent> ClientEventSystem::createOtherEvent(
    std::uint32_t type, SystemValues::Point location, std::uint64_t modifierFlags, std::uint64_t timestamp,
    std::int64_t windowNumber, std::int32_t subtype, std::int64_t data1, std::int64_t data2) {
    // Every event made here counts as "media", whatever its `type`. It is not stamped: the
    // caller's own timestamp is kept.
    if (creationFails("media"))
        return std::nullopt;
    return SystemValues::AppEvent::otherEvent(type, location, modifierFlags, timestamp, windowNumber, subtype,
                                              data1, data2);
}

std::optional<SystemValues::AppEvent> ClientEventSystem::appEvent(const SystemValues::Event &event) {
    // The local variable holds the layout while `from` reads it through the bare pointer.
    const auto layout = inputSources_.currentKeyboardLayout();
    return SystemValues::AppEvent::from(event, layout.get());
}

} // namespace Platform::Simulated
