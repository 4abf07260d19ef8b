/*
 * Translates between the raw `Event` and the application-level `AppEvent`. On the way in, a type
 * filter runs first, then system-defined events keep their raw flags and payload, while the others
 * have their flags masked and their key or button read from numbered fields. Text is worked out
 * only for key down and key up, through the given layout. The way back writes the same fields but
 * has no place for text or window number.
 */
#include "SystemValues/AppEvent.h"

#include <unicode/unistr.h>

namespace SystemValues {

namespace {

// `toUTF8String` appends, so `out` starts empty; ICU takes the length as a signed 32-bit count of
// UTF-16 units.
std::string utf8(const std::u16string &text) {
    std::string out;
    icu::UnicodeString(text.data(), std::int32_t(text.size())).toUTF8String(out);
    return out;
}

// Translates one key press in isolation: the dead-key state starts at zero and is dropped
// afterwards, so no accent carries over between calls. Without a layout, or on a non-zero status,
// the result is an empty string.
std::string typedText(const KeyTranslator *layout, std::uint16_t code, std::uint32_t state) {
    if (!layout)
        return {};
    std::uint32_t dead = 0;
    const auto t = layout->translate(code, KeyTranslator::KeyAction::down, state, 0,
                                     KeyTranslator::noDeadKeysOption, dead);
    return t.status == 0 ? utf8(t.characters) : std::string();
}

// The ranges rely on the numbering: 1 to 7, 10 to 12 and 25 to 27 are contiguous. Null and the
// disabled-tap pseudo-events fall outside and are refused.
bool isKnown(std::uint32_t type) {
    return (type >= EventType::LeftMouseDown && type <= EventType::RightMouseDragged) ||
           (type >= EventType::KeyDown && type <= EventType::FlagsChanged) ||
           type == EventType::SystemDefined || type == EventType::ScrollWheel ||
           (type >= EventType::OtherMouseDown && type <= EventType::OtherMouseDragged);
}

bool hasKeyCode(std::uint32_t type) {
    return type >= EventType::KeyDown && type <= EventType::FlagsChanged;
}

} // namespace

AppEvent AppEvent::otherEvent(std::uint32_t type, Point location, std::uint64_t modifierFlags,
                              std::uint64_t timestamp, std::int64_t windowNumber, std::int32_t subtype,
                              std::int64_t data1, std::int64_t data2) {
    AppEvent e;
    e.type = type;
    e.location = location;
    e.modifierFlags = modifierFlags;
    e.timestamp = timestamp;
    e.windowNumber = windowNumber;
    e.subtype = subtype;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

std::optional<AppEvent> AppEvent::from(const Event &event, const KeyTranslator *layout) {
    if (!isKnown(event.type))
        return std::nullopt;
    AppEvent e;
    e.type = event.type;
    e.location = event.location;
    e.timestamp = event.timestamp;
    if (event.type == EventType::SystemDefined) {
        // The raw flags of a system-defined event carry its key state (0xA00/0xB00); keep them.
        e.modifierFlags = event.flags;
        e.subtype = event.subtype;
        e.data1 = event.data1;
        e.data2 = event.data2;
        return e;
    }
    // Drops the low 16 bits: Shift with NonCoalesced, 0x20100, becomes 0x20000.
    e.modifierFlags = event.flags & EventFlag::DeviceIndependentMask;
    if (hasKeyCode(event.type)) {
        e.keyCode = static_cast<std::uint16_t>(event.integerField(EventField::KeyboardKeycode));
        e.isARepeat = event.integerField(EventField::KeyboardAutorepeat) != 0;
    } else {
        // Also reached by moves and scrolls; an event without the field reads as button 0.
        e.buttonNumber = event.integerField(EventField::MouseButtonNumber);
    }
    if (event.type == EventType::KeyDown || event.type == EventType::KeyUp) {
        // Taken from the unmasked event flags, not from `e.modifierFlags`.
        const std::uint32_t state = KeyTranslator::modifierKeyState(event.flags);
        // Command is removed before translating, so a shortcut still yields its key's text; the
        // second string keeps nothing but Shift.
        e.characters = typedText(layout, e.keyCode, state & ~KeyTranslator::commandKeyState & ~16u);
        e.charactersIgnoringModifiers = typedText(layout, e.keyCode, state & KeyTranslator::shiftKeyState);
    }
    return e;
}

Event AppEvent::event() const {
    Event e;
    e.type = type;
    e.flags = modifierFlags;
    e.location = location;
    e.timestamp = timestamp;
    if (type == EventType::SystemDefined) {
        e.subtype = subtype;
        e.data1 = data1;
        e.data2 = data2;
    } else if (hasKeyCode(type)) {
        // Both fields are written even when zero, so `hasField` reports them on the result.
        e.setIntegerField(EventField::KeyboardKeycode, keyCode);
        e.setIntegerField(EventField::KeyboardAutorepeat, isARepeat ? 1 : 0);
    } else {
        e.setIntegerField(EventField::MouseButtonNumber, buttonNumber);
    }
    return e;
}

} // namespace SystemValues
