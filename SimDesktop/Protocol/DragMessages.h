#pragma once

// Drags of files from outside the application (the harness's or the viewer's), as the owner of
// the window under the pointer sees them. One drag at a time, each step a notice in order:
//   {"name": "drag", "dragId", "seq", "phase": "enter"|"move"|"leave"|"drop", "windowId",
//    "location": [x, y] (global CG), "flags": modifier flags, "urls": [file URL …] (not on leave)}
// An enter is also the first move over that window. The owner answers every step with the
// one-way `Op::DragReply` {"dragId", "seq", "accepted": bool, "action": "copy"|"link"|"move"|"none"};
// a drop it had not accepted before is answered unaccepted and ends as a leave.
namespace SimDesktop::DragWire {

inline constexpr const char *Notice = "drag";
inline constexpr const char *Enter = "enter";
inline constexpr const char *Move = "move";
inline constexpr const char *Leave = "leave";
inline constexpr const char *Drop = "drop";

} // namespace SimDesktop::DragWire
