/*
 * Writes an event as a fixed sequence of numbers followed by a counted list of tagged fields, and
 * reads it back in the same order. Nothing in the bytes names the fixed members, so both methods
 * must change together.
 */
#include "SimDesktop/Protocol/EventCodec.h"

#include "SimDesktop/Protocol/Wire.h"

namespace SimDesktop {

namespace {
// Checked right after the count is read, before any field is decoded.
constexpr std::uint32_t MaxFields = 512;
constexpr std::uint8_t IntegerKind = 0;
constexpr std::uint8_t DoubleKind = 1;
} // namespace

void EventCodec::encode(Writer &out, const Event &event) {
    out.u32(event.type);
    out.u64(event.flags);
    out.f64(event.location.x);
    out.f64(event.location.y);
    out.u64(event.timestamp);
    out.i32(event.subtype);
    out.i64(event.data1);
    out.i64(event.data2);
    out.u32(static_cast<std::uint32_t>(event.fields().size()));
    for (const Event::Field &f : event.fields()) {
        out.u32(f.number);
        // This byte tells the decoder how to read the eight bytes that follow, as a double or as a
        // signed integer.
        out.u8(f.isDouble ? DoubleKind : IntegerKind);
        if (f.isDouble)
            out.f64(f.real);
        else
            out.i64(f.integer);
    }
}

Event EventCodec::decode(Reader &in) {
    Event e;
    e.type = in.u32();
    e.flags = in.u64();
    e.location.x = in.f64();
    e.location.y = in.f64();
    e.timestamp = in.u64();
    e.subtype = in.i32();
    e.data1 = in.i64();
    e.data2 = in.i64();
    std::uint32_t count = in.u32();
    if (count > MaxFields)
        throw ProtocolError("too many event fields");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t number = in.u32();
        std::uint8_t kind = in.u8();
        // Kinds are 0 and 1, so anything above DoubleKind is unknown.
        if (kind > DoubleKind)
            throw ProtocolError("bad event field kind");
        // Equality is refused too, which rules out duplicates: after field 7, neither 7 nor 3 is
        // accepted, but 8 is.
        if (!e.fields().empty() && e.fields().back().number >= number)
            throw ProtocolError("event fields out of order");
        // Ascending numbers append at the end, so decoding stays linear.
        if (kind == DoubleKind)
            e.setDoubleField(number, in.f64());
        else
            e.setIntegerField(number, in.i64());
    }
    return e;
}

} // namespace SimDesktop
