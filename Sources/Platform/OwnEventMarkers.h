#pragma once

#include <cstdint>

// Values the program writes to an event's source user data (field 42) to recognise its own
// events when they come back through its taps. They are the program's, not the system's; 48
// bits, distinct from each other.
namespace Platform::EventMarker {

inline constexpr std::int64_t Keyboard = 0x54415652'4B42;    // synthesized shortcut keys
inline constexpr std::int64_t ClickReplay = 0x54415652'434C; // replayed gesture clicks
inline constexpr std::int64_t Wheel = 0x54415652'5748;       // smoothed wheel events

} // namespace Platform::EventMarker
