#pragma once

#include "SystemValues/KeyCodes.h"

#include <cstdint>

// Event types, field numbers and flag bits of the system's event system, by the numbers the
// operating system gives them. One definition for the program, its platform layer and the
// simulated desktop.
namespace SystemValues {

namespace EventType {
inline constexpr std::uint32_t Null = 0;
inline constexpr std::uint32_t LeftMouseDown = 1;
inline constexpr std::uint32_t LeftMouseUp = 2;
inline constexpr std::uint32_t RightMouseDown = 3;
inline constexpr std::uint32_t RightMouseUp = 4;
inline constexpr std::uint32_t MouseMoved = 5;
inline constexpr std::uint32_t LeftMouseDragged = 6;
inline constexpr std::uint32_t RightMouseDragged = 7;
inline constexpr std::uint32_t KeyDown = 10;
inline constexpr std::uint32_t KeyUp = 11;
inline constexpr std::uint32_t FlagsChanged = 12;
inline constexpr std::uint32_t SystemDefined = 14;
inline constexpr std::uint32_t ScrollWheel = 22;
inline constexpr std::uint32_t OtherMouseDown = 25;
inline constexpr std::uint32_t OtherMouseUp = 26;
inline constexpr std::uint32_t OtherMouseDragged = 27;
// Pseudo-events a tap receives after it was disabled; they ignore masks.
inline constexpr std::uint32_t TapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t TapDisabledByUserInput = 0xFFFFFFFF;
} // namespace EventType

constexpr std::uint64_t eventMaskBit(std::uint32_t type) {
    return type < 64 ? (std::uint64_t{1} << type) : 0;
}

// The pseudo-events of a disabled tap, which reach it whatever its mask.
constexpr bool isPseudoEventType(std::uint32_t type) {
    return type >= EventType::TapDisabledByTimeout;
}

// Event masks of keyboard taps.
namespace EventMask {
// Key down, key up and modifier changes: what a keyboard remapper must see first.
inline constexpr std::uint64_t KeyTransitions =
    eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp) | eventMaskBit(EventType::FlagsChanged);
// The key transitions plus system-defined events, which carry the media keys.
inline constexpr std::uint64_t KeyboardEvents = KeyTransitions | eventMaskBit(EventType::SystemDefined);
static_assert(KeyTransitions == 0x1C00 && KeyboardEvents == 0x5C00);
} // namespace EventMask

namespace EventField {
inline constexpr std::uint32_t MouseClickState = 1;
inline constexpr std::uint32_t MouseButtonNumber = 3;
inline constexpr std::uint32_t KeyboardAutorepeat = 8;
inline constexpr std::uint32_t KeyboardKeycode = 9;
inline constexpr std::uint32_t KeyboardType = 10;
inline constexpr std::uint32_t ScrollDeltaAxis1 = 11; // vertical lines (integer)
inline constexpr std::uint32_t ScrollDeltaAxis2 = 12; // horizontal lines (integer)
inline constexpr std::uint32_t SourceUserData = 42;
inline constexpr std::uint32_t SourceUnixProcessID = 41;
inline constexpr std::uint32_t SourceStateID = 45;
inline constexpr std::uint32_t WindowUnderMousePointer = 91;
inline constexpr std::uint32_t ScrollIsContinuous = 88;
inline constexpr std::uint32_t ScrollFixedPtDeltaAxis1 = 93; // double
inline constexpr std::uint32_t ScrollFixedPtDeltaAxis2 = 94; // double
inline constexpr std::uint32_t ScrollPointDeltaAxis1 = 96;
inline constexpr std::uint32_t ScrollPointDeltaAxis2 = 97;
inline constexpr std::uint32_t ScrollPhase = 99;
inline constexpr std::uint32_t ScrollMomentumPhase = 123;
} // namespace EventField

namespace EventFlag {
inline constexpr std::uint64_t AlphaShift = 0x10000; // Caps Lock
inline constexpr std::uint64_t Shift = 0x20000;
inline constexpr std::uint64_t Control = 0x40000;
inline constexpr std::uint64_t Alternate = 0x80000; // Option
inline constexpr std::uint64_t Command = 0x100000;
inline constexpr std::uint64_t NumericPad = 0x200000;
inline constexpr std::uint64_t SecondaryFn = 0x800000;
inline constexpr std::uint64_t NonCoalesced = 0x100; // the value of "no modifiers"
// What every arrow key carries, typed or synthesised.
inline constexpr std::uint64_t ArrowKey = NumericPad | SecondaryFn;
inline constexpr std::uint64_t ModifierMask = 0x1E0000; // Shift, Control, Option, Command
inline constexpr std::uint64_t DeviceIndependentMask = 0xFFFF0000;
} // namespace EventFlag

// Button numbers of mouse events (field 3).
namespace MouseButton {
inline constexpr std::uint32_t Left = 0;
inline constexpr std::uint32_t Right = 1;
inline constexpr std::uint32_t Center = 2;
} // namespace MouseButton

enum class TapPoint : std::uint32_t { HID = 0, Session = 1, AnnotatedSession = 2 };
enum class TapPlacement : std::uint32_t { Head = 0, Tail = 1 };
enum class TapOptions : std::uint32_t { Default = 0, ListenOnly = 1 };

// Event source states (which modifier state a source reflects).
enum class SourceState : std::int32_t { Private = -1, CombinedSession = 0, HIDSystem = 1 };

// Scroll phases (field 99) and momentum phases (field 123).
namespace ScrollPhase {
inline constexpr std::int64_t Began = 1;
inline constexpr std::int64_t Changed = 2;
inline constexpr std::int64_t Ended = 4;
inline constexpr std::int64_t Cancelled = 8;
inline constexpr std::int64_t MayBegin = 128;
} // namespace ScrollPhase
namespace MomentumPhase {
inline constexpr std::int64_t Begin = 1;
inline constexpr std::int64_t Continue = 2;
inline constexpr std::int64_t End = 3;
} // namespace MomentumPhase

// System-defined (type 14) media keys: subtype 8, data1 = keyType << 16 | 0xA00 (down) or 0xB00 (up).
namespace MediaKey {
inline constexpr std::int32_t Subtype = 8;
inline constexpr std::int32_t SoundUp = 0;
inline constexpr std::int32_t SoundDown = 1;
inline constexpr std::int32_t Mute = 7;
inline constexpr std::int32_t Play = 16;
inline constexpr std::int32_t Next = 17;
inline constexpr std::int32_t Previous = 18;
// The key state in bits 8 to 15 of data1, also the event's flags.
inline constexpr std::uint64_t PressedState = 0xA00;
inline constexpr std::uint64_t ReleasedState = 0xB00;
constexpr std::uint64_t state(bool down) {
    return down ? PressedState : ReleasedState;
}
constexpr std::int64_t data1(std::int32_t keyType, bool down) {
    return (std::int64_t{keyType} << 16) | std::int64_t(state(down));
}
} // namespace MediaKey

// The flag a modifier key holds (either side), 0 for any other key.
inline constexpr std::uint64_t modifierFlagOfKey(std::int64_t code) {
    switch (code) {
    case KeyCode::RightCommand:
    case KeyCode::Command:
        return EventFlag::Command;
    case KeyCode::Shift:
    case KeyCode::RightShift:
        return EventFlag::Shift;
    case KeyCode::Option:
    case KeyCode::RightOption:
        return EventFlag::Alternate;
    case KeyCode::Control:
    case KeyCode::RightControl:
        return EventFlag::Control;
    case KeyCode::CapsLock:
        return EventFlag::AlphaShift;
    case KeyCode::Function:
        return EventFlag::SecondaryFn;
    default:
        return 0;
    }
}

} // namespace SystemValues
