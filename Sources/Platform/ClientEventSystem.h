/*
 * Declares the event system that works through a desktop client. It covers event taps, posting to
 * a tap point or a process, and making events, with or without a source. The tap queries and the
 * event makers return optionals, so a caller must check for an absent result before using one.
 * Posting returns nothing, so its signature reports no outcome.
 */
#pragma once

#include "Platform/EventSystem.h"

namespace Platform {

// A declaration is enough for the reference member and keeps the client's header out of this one.
class DesktopClient;

class ClientEventSystem : public EventSystem {
public:
    explicit ClientEventSystem(DesktopClient &desktop) : desktop_(desktop) {}

    std::shared_ptr<EventTap> createTap(TapPoint point, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventsOfInterest, TapCallback callback) override;
    std::optional<std::uint32_t> tapCount() override;
    std::optional<std::vector<TapInfo>> tapList(std::uint32_t maxCount) override;
    void post(TapPoint point, const Event &event) override;
    void postToProcess(pid_t pid, const Event &event) override;
    std::uint64_t flagsState(SourceState state) override;
    std::optional<EventSource> createSource(SourceState state) override;
    std::optional<Event> createKeyboardEvent(const EventSource *source, std::uint16_t keyCode,
                                             bool keyDown) override;
    std::optional<Event> createMouseEvent(const EventSource *source, std::uint32_t type, Point location,
                                          std::uint32_t button) override;
    std::optional<Event> createScrollEvent(const EventSource *source, ScrollUnit unit, std::int32_t wheel1,
                                           std::int32_t wheel2) override;
    std::optional<Event> createEvent(const EventSource *source) override;
    std::optional<AppEvent> appEvent(const Event &event) override;

private:
    // Not owned; it must outlive this object.
    DesktopClient &desktop_;
};

} // namespace Platform
