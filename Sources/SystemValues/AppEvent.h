#pragma once

#include "SystemValues/Event.h"
#include "SystemValues/KeyTranslator.h"

#include <cstdint>
#include <optional>
#include <string>

namespace SystemValues {

// The application-level view of an event, the one form handed to recorders, checks and media keys.
struct AppEvent {
    std::uint32_t type = 0;
    std::uint16_t keyCode = 0;
    // Device-independent modifier flags: the event flags without the low, device-dependent bits.
    std::uint64_t modifierFlags = 0;
    bool isARepeat = false;
    std::int64_t buttonNumber = 0;
    Point location; // CG form
    std::uint64_t timestamp = 0;
    std::int64_t windowNumber = 0;
    // Only key down and key up carry characters (UTF-8); a flags-changed event has none.
    std::optional<std::string> characters;
    std::optional<std::string> charactersIgnoringModifiers;
    std::int32_t subtype = 0;
    std::int64_t data1 = 0;
    std::int64_t data2 = 0;

    // The system-defined "other" event, built as an app event (media keys).
    static AppEvent otherEvent(std::uint32_t type, Point location, std::uint64_t modifierFlags,
                               std::uint64_t timestamp, std::int64_t windowNumber, std::int32_t subtype,
                               std::int64_t data1, std::int64_t data2);
    // Converts an event; the characters come from `layout` (empty without one). Nothing for a type
    // the application level does not know.
    static std::optional<AppEvent> from(const Event &event, const KeyTranslator *layout);
    // The Quartz form. Converting it back gives this value again (characters aside).
    Event event() const;

    bool operator==(const AppEvent &) const = default;
};

} // namespace SystemValues
