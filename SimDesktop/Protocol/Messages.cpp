/*
 * Turns the event-path messages into payload bytes and back. Each encode appends its fields to a
 * Writer, and the matching decode reads them from a Reader in the same order, with no tags or
 * padding between them, so a change to one side must be mirrored in the other. Decoders throw
 * ProtocolError on short input, on enum numbers out of range and on leftover bytes. DeliveredEvent
 * can also be rendered as JSON, which has no decoder here.
 */
#include "SimDesktop/Protocol/Messages.h"

#include "SimDesktop/Protocol/Wire.h"

namespace SimDesktop {

namespace {
// Called last in each decode: a payload longer than its fields means the two sides disagree on the
// layout, so it is rejected rather than partly read.
void expectEnd(const Reader &in) {
    if (!in.atEnd())
        throw ProtocolError("trailing bytes in message");
}
} // namespace

std::string PostedEvent::encode() const {
    Writer out;
    out.u32(static_cast<std::uint32_t>(target));
    out.i32(pid);
    EventCodec::encode(out, event);
    return out.take();
}

PostedEvent PostedEvent::decode(std::string_view payload) {
    Reader in(payload);
    PostedEvent m;
    std::uint32_t target = in.u32();
    // Checked before the cast, so no PostTarget holds an unnamed number: 3 (Pid) passes, 4 throws.
    // The value is unsigned, so one upper bound is enough. A new last enumerator must replace Pid
    // here.
    if (target > static_cast<std::uint32_t>(PostTarget::Pid))
        throw ProtocolError("bad post target");
    m.target = static_cast<PostTarget>(target);
    m.pid = in.i32();
    m.event = EventCodec::decode(in);
    expectEnd(in);
    return m;
}

std::string TapRequestMessage::encode() const {
    Writer out;
    out.u32(tapId);
    out.u8(listenOnly ? 1 : 0);
    EventCodec::encode(out, event);
    return out.take();
}

TapRequestMessage TapRequestMessage::decode(std::string_view payload) {
    Reader in(payload);
    TapRequestMessage m;
    m.tapId = in.u32();
    m.listenOnly = in.u8() != 0;
    m.event = EventCodec::decode(in);
    expectEnd(in);
    return m;
}

std::string TapVerdictMessage::encode() const {
    Writer out;
    out.u32(tapId);
    out.u8(swallow ? 1 : 0);
    // A swallowed verdict carries no event, so it is just 5 bytes: the u32 tap id and the flag.
    if (!swallow)
        EventCodec::encode(out, event);
    return out.take();
}

TapVerdictMessage TapVerdictMessage::decode(std::string_view payload) {
    Reader in(payload);
    TapVerdictMessage m;
    m.tapId = in.u32();
    m.swallow = in.u8() != 0;
    // Must test the same flag as encode. With swallow set the event keeps its defaults, and event
    // bytes sent anyway make expectEnd throw.
    if (!m.swallow)
        m.event = EventCodec::decode(in);
    expectEnd(in);
    return m;
}

std::string TapNoticeMessage::encode() const {
    Writer out;
    out.u32(tapId);
    out.u32(static_cast<std::uint32_t>(kind));
    out.u32(pseudoType);
    out.u32(staleSequence);
    return out.take();
}

TapNoticeMessage TapNoticeMessage::decode(std::string_view payload) {
    Reader in(payload);
    TapNoticeMessage m;
    m.tapId = in.u32();
    std::uint32_t kind = in.u32();
    // Enabled is the highest kind, so 2 passes and 3 throws; the bound has to follow the enum when
    // it grows.
    if (kind > static_cast<std::uint32_t>(TapNoticeKind::Enabled))
        throw ProtocolError("bad tap notice");
    m.kind = static_cast<TapNoticeKind>(kind);
    m.pseudoType = in.u32();
    m.staleSequence = in.u32();
    expectEnd(in);
    return m;
}

std::string DeliveredEvent::encode() const {
    Writer out;
    EventCodec::encode(out, event);
    out.i32(pid);
    out.u32(windowId);
    out.f64(windowLocation.x);
    out.f64(windowLocation.y);
    out.bytes(characters);
    out.bytes(charactersIgnoringModifiers);
    out.u8(isARepeat ? 1 : 0);
    out.i64(clickCount);
    return out.take();
}

DeliveredEvent DeliveredEvent::decode(std::string_view payload) {
    Reader in(payload);
    DeliveredEvent m;
    m.event = EventCodec::decode(in);
    m.pid = in.i32();
    m.windowId = in.u32();
    m.windowLocation.x = in.f64();
    m.windowLocation.y = in.f64();
    // The reader returns a view into the payload; copying it lets the message outlive that buffer.
    m.characters = std::string(in.bytes());
    m.charactersIgnoringModifiers = std::string(in.bytes());
    m.isARepeat = in.u8() != 0;
    m.clickCount = in.i64();
    expectEnd(in);
    return m;
}

nlohmann::json DeliveredEvent::toJson() const {
    nlohmann::json j = {{"type", event.type},
                        {"flags", event.flags},
                        {"pid", pid},
                        {"window", windowId},
                        {"location", {event.location.x, event.location.y}},
                        {"windowLocation", {windowLocation.x, windowLocation.y}},
                        {"isARepeat", isARepeat},
                        {"clickCount", clickCount},
                        {"field42", event.integerField(EventField::SourceUserData)}};
    // The key code is reported only for these three types, so a reader of the JSON must expect the
    // key to be absent otherwise.
    if (event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
        event.type == EventType::FlagsChanged)
        j["keyCode"] = event.integerField(EventField::KeyboardKeycode);
    // Either text being non-empty writes both, so the two keys appear together or not at all.
    if (!characters.empty() || !charactersIgnoringModifiers.empty()) {
        j["characters"] = characters;
        j["charactersIgnoringModifiers"] = charactersIgnoringModifiers;
    }
    if (event.type == EventType::SystemDefined) {
        j["subtype"] = event.subtype;
        j["data1"] = event.data1;
    }
    if (event.type == EventType::ScrollWheel) {
        // Only fields the event has are written, and "fields" itself appears with the first of
        // them. 93 and 94 are read as doubles, the rest as integers; wrapping both branches in
        // json keeps the conditional from converting the integers to double.
        for (std::uint32_t f : {11u, 12u, 93u, 94u, 96u, 97u, 88u, 99u, 123u}) {
            if (event.hasField(f))
                j["fields"][std::to_string(f)] = f == 93 || f == 94 ? nlohmann::json(event.doubleField(f))
                                                                    : nlohmann::json(event.integerField(f));
        }
    }
    return j;
}

} // namespace SimDesktop
