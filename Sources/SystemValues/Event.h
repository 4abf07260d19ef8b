#pragma once

#include "SystemValues/EventConstants.h"
#include "SystemValues/Point.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace SystemValues {

enum class ScrollUnit : std::uint32_t { Pixel = 0, Line = 1 };

// One input event as a plain value: built without a desktop, copied deeply, serialised.
// Fields are stored by their number; a field holds either an integer or a double, and reading
// it as the other kind converts.
class Event {
public:
    std::uint32_t type = EventType::Null;
    std::uint64_t flags = 0;
    Point location;
    std::uint64_t timestamp = 0; // nanoseconds of CLOCK_MONOTONIC
    // The payload of system-defined events (type 14).
    std::int32_t subtype = 0;
    std::int64_t data1 = 0;
    std::int64_t data2 = 0;

    struct Field {
        std::uint32_t number = 0;
        bool isDouble = false;
        std::int64_t integer = 0;
        double real = 0;
        bool operator==(const Field &) const = default;
    };

    bool hasField(std::uint32_t number) const;
    std::int64_t integerField(std::uint32_t number) const;
    double doubleField(std::uint32_t number) const;
    void setIntegerField(std::uint32_t number, std::int64_t value);
    void setDoubleField(std::uint32_t number, double value);
    const std::vector<Field> &fields() const { return fields_; }

    bool operator==(const Event &) const = default;

    // Key down (type 10) or up (11): field 9 = code, field 8 = 0, flags 0x100, timestamp now,
    // field 42 = the source's user data.
    static Event keyboard(std::uint32_t keyCode, bool down, std::int64_t sourceUserData = 0);
    // Mouse event of `type` at `location`; field 3 = button, flags 0x100.
    static Event mouse(std::uint32_t type, Point location, std::uint32_t button,
                       std::int64_t sourceUserData = 0);
    // Scroll wheel event with the derived line, fixed-point and point deltas (10 points per line).
    static Event scroll(ScrollUnit unit, std::int32_t wheel1, std::int32_t wheel2,
                        std::int64_t sourceUserData = 0);
    // System-defined event (type 14) with its payload and flags.
    static Event systemDefined(std::int32_t subtype, std::int64_t data1, std::int64_t data2,
                               std::uint64_t flags);
    // A media key (subtype 8): data1 = keyType << 16 | 0xA00 (down) / 0xB00 (up), data2 = -1.
    static Event mediaKey(std::int32_t keyType, bool down);
    // An event with no type, located at `pointer` (how a poster reads the pointer).
    static Event empty(Point pointer);

    static std::uint64_t now();

    nlohmann::json toJson() const;
    // Strict: throws nlohmann::json::exception on a wrong type or a missing "type".
    static Event fromJson(const nlohmann::json &j);

private:
    Field *find(std::uint32_t number);
    const Field *find(std::uint32_t number) const;
    std::vector<Field> fields_; // sorted by number
};

} // namespace SystemValues
