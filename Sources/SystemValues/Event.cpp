/*
 * Builds, stores and serialises input events as plain values. Beside its fixed members, an event
 * keeps a vector of numbered fields sorted by number, which lookups search by bisection and the
 * setters keep in order. The factories stamp the current monotonic time and fill fields through
 * those setters. JSON output writes each field under its number as text, and reading it back goes
 * through the same setters, so the order is restored.
 */
#include "SystemValues/Event.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace SystemValues {

namespace {
// Used in both directions, to multiply lines into points and to divide points into lines.
constexpr double PointsPerLine = 10;
} // namespace

// Monotonic time is unaffected by changes to the wall clock, so values are good for ordering and
// intervals, not as dates. 5 s and 250 ns give 5000000250.
std::uint64_t Event::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

// Depends on `fields_` being sorted. The pointer refers into the vector, so a later insertion may
// invalidate it.
const Event::Field *Event::find(std::uint32_t number) const {
    auto it = std::lower_bound(fields_.begin(), fields_.end(), number,
                               [](const Field &f, std::uint32_t n) { return f.number < n; });
    return it != fields_.end() && it->number == number ? &*it : nullptr;
}

// Reuses the const search; casting the const away is allowed because this overload runs only on a
// non-const event.
Event::Field *Event::find(std::uint32_t number) {
    return const_cast<Field *>(static_cast<const Event *>(this)->find(number));
}

bool Event::hasField(std::uint32_t number) const {
    return find(number) != nullptr;
}

// An absent field reads as 0, so use `hasField` to tell it from a stored 0. A double is truncated
// toward zero: -2.7 reads as -2.
std::int64_t Event::integerField(std::uint32_t number) const {
    const Field *f = find(number);
    if (!f)
        return 0;
    return f->isDouble ? static_cast<std::int64_t>(f->real) : f->integer;
}

double Event::doubleField(std::uint32_t number) const {
    const Field *f = find(number);
    if (!f)
        return 0;
    return f->isDouble ? f->real : static_cast<double>(f->integer);
}

// Replaces the whole entry, kind included, so a number holds one value at a time. A new number is
// inserted at its sorted place, which makes events equal regardless of the order their fields were
// set in.
void Event::setIntegerField(std::uint32_t number, std::int64_t value) {
    Field field{number, false, value, 0};
    if (Field *f = find(number)) {
        *f = field;
        return;
    }
    auto it = std::lower_bound(fields_.begin(), fields_.end(), number,
                               [](const Field &f, std::uint32_t n) { return f.number < n; });
    fields_.insert(it, field);
}

void Event::setDoubleField(std::uint32_t number, double value) {
    // The unused integer is zeroed because the defaulted comparison looks at both members.
    Field field{number, true, 0, value};
    if (Field *f = find(number)) {
        *f = field;
        return;
    }
    auto it = std::lower_bound(fields_.begin(), fields_.end(), number,
                               [](const Field &f, std::uint32_t n) { return f.number < n; });
    fields_.insert(it, field);
}

Event Event::keyboard(std::uint32_t keyCode, bool down, std::int64_t sourceUserData) {
    Event e;
    e.type = down ? EventType::KeyDown : EventType::KeyUp;
    e.flags = EventFlag::NonCoalesced;
    e.timestamp = now();
    e.setIntegerField(EventField::KeyboardAutorepeat, 0);
    e.setIntegerField(EventField::KeyboardKeycode, keyCode);
    e.setIntegerField(EventField::SourceUserData, sourceUserData);
    return e;
}

Event Event::mouse(std::uint32_t type, Point location, std::uint32_t button, std::int64_t sourceUserData) {
    Event e;
    e.type = type;
    e.flags = EventFlag::NonCoalesced;
    e.location = location;
    e.timestamp = now();
    e.setIntegerField(EventField::MouseButtonNumber, button);
    e.setIntegerField(EventField::SourceUserData, sourceUserData);
    return e;
}

Event Event::scroll(ScrollUnit unit, std::int32_t wheel1, std::int32_t wheel2, std::int64_t sourceUserData) {
    Event e;
    e.type = EventType::ScrollWheel;
    e.flags = EventFlag::NonCoalesced;
    e.timestamp = now();
    // Rounds toward zero but never loses a movement: -4 pixels become -1 line, and only 0 gives 0.
    auto lines = [](std::int32_t pixels) -> std::int64_t {
        if (pixels == 0)
            return 0;
        // `llabs` works on a wider type, so the lowest 32-bit value has a valid magnitude.
        std::int64_t n = std::max<std::int64_t>(1, std::llabs(pixels) / std::int64_t(PointsPerLine));
        return pixels < 0 ? -n : n;
    };
    const std::int32_t wheels[2] = {wheel1, wheel2};
    // Adding `axis` to an Axis1 number works because each Axis2 number directly follows it: 11 and
    // 12, 93 and 94, 96 and 97.
    for (int axis = 0; axis < 2; ++axis) {
        std::int32_t v = wheels[axis];
        if (unit == ScrollUnit::Line) {
            e.setIntegerField(EventField::ScrollDeltaAxis1 + axis, v);
            e.setDoubleField(EventField::ScrollFixedPtDeltaAxis1 + axis, v);
            // Widened before multiplying, so a large line count can't overflow 32 bits.
            e.setIntegerField(EventField::ScrollPointDeltaAxis1 + axis,
                              std::int64_t(v) * std::int64_t(PointsPerLine));
        } else {
            e.setIntegerField(EventField::ScrollPointDeltaAxis1 + axis, v);
            e.setDoubleField(EventField::ScrollFixedPtDeltaAxis1 + axis, v / PointsPerLine);
            e.setIntegerField(EventField::ScrollDeltaAxis1 + axis, lines(v));
        }
    }
    e.setIntegerField(EventField::ScrollIsContinuous, unit == ScrollUnit::Pixel ? 1 : 0);
    e.setIntegerField(EventField::SourceUserData, sourceUserData);
    return e;
}

Event Event::systemDefined(std::int32_t subtype, std::int64_t data1, std::int64_t data2,
                           std::uint64_t flags) {
    Event e;
    e.type = EventType::SystemDefined;
    e.flags = flags;
    e.timestamp = now();
    e.subtype = subtype;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

// The key state goes into both the payload and the flags: Play (16) pressed gives data1 0x100A00
// and flags 0xA00.
Event Event::mediaKey(std::int32_t keyType, bool down) {
    return systemDefined(MediaKey::Subtype, MediaKey::data1(keyType, down), -1, MediaKey::state(down));
}

// The type stays Null and no fields are set.
Event Event::empty(Point pointer) {
    Event e;
    e.location = pointer;
    e.timestamp = now();
    return e;
}

nlohmann::json Event::toJson() const {
    nlohmann::json fields = nlohmann::json::object();
    for (const Field &f : fields_) {
        // The JSON number keeps the field's kind, which `fromJson` uses to choose the setter; a
        // double 3 is written as 3.0 and so returns as a double.
        if (f.isDouble)
            fields[std::to_string(f.number)] = f.real;
        else
            fields[std::to_string(f.number)] = f.integer;
    }
    nlohmann::json j = {{"type", type},
                        {"flags", flags},
                        {"location", {location.x, location.y}},
                        {"timestamp", timestamp},
                        {"fields", fields}};
    // The payload is written for system-defined events alone; for other types it reads back as
    // zeros.
    if (type == EventType::SystemDefined) {
        j["subtype"] = subtype;
        j["data1"] = data1;
        j["data2"] = data2;
    }
    return j;
}

// Only "type" is required. Missing flags and payload become 0, a missing location keeps its
// default, and a missing timestamp becomes the time of reading.
Event Event::fromJson(const nlohmann::json &j) {
    Event e;
    e.type = j.at("type").get<std::uint32_t>();
    e.flags = j.value("flags", std::uint64_t{0});
    if (j.contains("location")) {
        const auto &l = j.at("location");
        e.location = {l.at(0).get<double>(), l.at(1).get<double>()};
    }
    e.timestamp = j.value("timestamp", now());
    e.subtype = j.value("subtype", 0);
    e.data1 = j.value("data1", std::int64_t{0});
    e.data2 = j.value("data2", std::int64_t{0});
    if (j.contains("fields")) {
        // Object keys come back in text order, "11" before "3"; the setters put them into numeric
        // order.
        for (const auto &[key, value] : j.at("fields").items()) {
            std::uint32_t number = static_cast<std::uint32_t>(std::stoul(key));
            if (value.is_number_float())
                e.setDoubleField(number, value.get<double>());
            else
                e.setIntegerField(number, value.get<std::int64_t>());
        }
    }
    return e;
}

} // namespace SystemValues
