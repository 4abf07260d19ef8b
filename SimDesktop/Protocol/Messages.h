#pragma once

#include "SimDesktop/Protocol/EventCodec.h"

#include <cstdint>
#include <string>

// The binary messages of the event path: posted events, tap requests and verdicts, and
// deliveries. Everything else travels as encoded values (Frame.h).
namespace SimDesktop {

enum class PostTarget : std::uint32_t { HID = 0, Session = 1, AnnotatedSession = 2, Pid = 3 };

struct PostedEvent {
    PostTarget target = PostTarget::HID;
    std::int32_t pid = 0; // for PostTarget::Pid
    Event event;
    std::string encode() const;
    static PostedEvent decode(std::string_view payload);
};

struct TapRequestMessage {
    std::uint32_t tapId = 0;
    bool listenOnly = false; // a copy: the answer is not awaited
    Event event;
    std::string encode() const;
    static TapRequestMessage decode(std::string_view payload);
};

struct TapVerdictMessage {
    std::uint32_t tapId = 0;
    bool swallow = false;
    Event event; // the event to pass on (possibly changed or replaced) when not swallowed
    std::string encode() const;
    static TapVerdictMessage decode(std::string_view payload);
};

enum class TapNoticeKind : std::uint32_t { Disabled = 0, Invalidated = 1, Enabled = 2 };

struct TapNoticeMessage {
    std::uint32_t tapId = 0;
    TapNoticeKind kind = TapNoticeKind::Disabled;
    std::uint32_t pseudoType = EventType::TapDisabledByTimeout; // for Disabled
    std::uint32_t staleSequence = 0; // the request the server gave up on, 0 when none
    std::string encode() const;
    static TapNoticeMessage decode(std::string_view payload);
};

// What a process receives for an event that reached it.
struct DeliveredEvent {
    Event event;
    std::int32_t pid = 0;
    std::uint32_t windowId = 0;
    Point windowLocation;   // relative to the window's top-left
    std::string characters; // UTF-8, from the current layout; empty for non-key events
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    std::int64_t clickCount = 0;
    std::string encode() const;
    static DeliveredEvent decode(std::string_view payload);
    nlohmann::json toJson() const;
};

} // namespace SimDesktop
