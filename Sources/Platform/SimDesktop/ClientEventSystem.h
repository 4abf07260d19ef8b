/*
 * Declares the event system of the simulated desktop, which joins three borrowed services: the
 * events client for taps and posting, the displays for the pointer's place and the input sources
 * for the keyboard layout. Its only state of its own is the table of ordered creation failures,
 * written by the reader thread and consumed by the threads that create events.
 */
#pragma once

#include "Platform/Displays.h"
#include "Platform/EventSystem.h"
#include "Platform/InputSources.h"

#include <map>
#include <mutex>
#include <string>

namespace SimDesktop {
class EventsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientEventSystem : public EventSystem {
public:
    // Scrolls are made where `displays` puts the pointer; application events are read with the
    // layout of `inputSources`.
    ClientEventSystem(SimDesktop::EventsClient &events, Displays &displays, InputSources &inputSources)
        : events_(events), displays_(displays), inputSources_(inputSources) {}

    // Returns null when the tap cannot be created. The callback's verdict decides whether an event
    // passes.
    std::shared_ptr<EventTap> createTap(SystemValues::TapPoint point, SystemValues::TapPlacement placement,
                                        SystemValues::TapOptions options, std::uint64_t eventsOfInterest,
                                        TapCallback callback) override;
    // Nullopt means the desktop could not be asked, which is different from a count of 0.
    std::optional<std::uint32_t> tapCount() override;
    // Returns at most `maxCount` taps, in the order the desktop lists them.
    std::optional<std::vector<TapInfo>> tapList(std::uint32_t maxCount) override;
    // Posting reports nothing back: an event that cannot be delivered to the desktop is lost
    // silently.
    void post(SystemValues::TapPoint point, const SystemValues::Event &event) override;
    void postToProcess(pid_t pid, const SystemValues::Event &event) override;
    std::uint64_t flagsState(SystemValues::SourceState state) override;
    std::optional<EventSource> createSource(SystemValues::SourceState state) override;
    std::optional<SystemValues::Event> createKeyboardEvent(const EventSource *source, std::uint16_t keyCode,
                                                           bool keyDown) override;
    std::optional<SystemValues::Event> createMouseEvent(const EventSource *source, std::uint32_t type,
                                                        SystemValues::Point location,
                                                        std::uint32_t button) override;
    // Needs the pointer's position, so unlike keyboard and mouse events it also fails when
    // `displays` cannot give one.
    std::optional<SystemValues::Event> createScrollEvent(const EventSource *source,
                                                         SystemValues::ScrollUnit unit, std::int32_t wheel1,
                                                         std::int32_t wheel2) override;
    std::optional<SystemValues::Event> createEvent(const EventSource *source) override;
    // Takes the timestamp from the caller, while the other creators use the current uptime.
    std::optional<SystemValues::AppEvent> createOtherEvent(std::uint32_t type, SystemValues::Point location,
                                                           std::uint64_t modifierFlags,
                                                           std::uint64_t timestamp, std::int64_t windowNumber,
                                                           std::int32_t subtype, std::int64_t data1,
                                                           std::int64_t data2) override;
    std::optional<SystemValues::AppEvent> appEvent(const SystemValues::Event &event) override;

    // From the connection's reader thread: the next `count` creations of `kind` ("keyboard",
    // "mouse", "scroll", "media" or "any") fail, as the desktop was told to make them.
    void failCreations(const std::string &kind, int count);

private:
    // Not a plain query: a true answer uses up one ordered failure, so call it exactly once per
    // creation.
    bool creationFails(const std::string &kind);

    // The three services are held by reference and must outlive this object.
    SimDesktop::EventsClient &events_;
    Displays &displays_;
    InputSources &inputSources_;
    // Guards `failures_`, which the reader thread sets while other threads may be creating events.
    std::mutex failuresMutex_;
    // Failures still to come, by kind. A count that has reached 0 stays in the map and acts like a
    // missing entry.
    std::map<std::string, int> failures_;
};

} // namespace Platform::Simulated
