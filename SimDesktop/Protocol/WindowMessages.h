#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// The window area's wire vocabulary shared by the server, the program's Accessibility client and
// the test-app kit: Accessibility error numbers, the typed form of Accessibility values, the keys
// of the on-screen window list and the notices an owner receives about its windows.
namespace SimDesktop::WindowWire {

// Accessibility results, with the numbers the system gives them (they reach user texts).
namespace AXResult {
inline constexpr int Success = 0;
inline constexpr int Failure = -25200;
inline constexpr int IllegalArgument = -25201;
inline constexpr int InvalidElement = -25202;
inline constexpr int CannotComplete = -25204;
inline constexpr int AttributeUnsupported = -25205;
inline constexpr int ActionUnsupported = -25206;
inline constexpr int APIDisabled = -25211;
inline constexpr int NoValue = -25212;
} // namespace AXResult

// Seconds an Accessibility message waits when the caller did not set its own time-out: the
// session's `axMessagingTimeout`, this by default, at most the maximum.
inline constexpr double DefaultMessagingTimeout = 6.0;
inline constexpr double MaxMessagingTimeout = 60.0;

// Window numbers with this bit name an element that is listed among an app's windows but is no
// window (a scroll area, as some applications expose one).
inline constexpr std::uint32_t PseudoElementBit = 0x80000000u;

// Window levels at or below this are desktop elements (the desktop picture and its icons).
inline constexpr std::int32_t DesktopElementLevelLimit = -1000;

// Style-mask bits the desktop itself reads; the owner's other bits are stored and reported only.
namespace Style {
inline constexpr std::uint32_t Titled = 1;
inline constexpr std::uint32_t Closable = 2;
inline constexpr std::uint32_t Miniaturizable = 4;
inline constexpr std::uint32_t Resizable = 8;
inline constexpr std::uint32_t NonactivatingPanel = 128;
// The content reaches under a transparent title bar: the window draws that band itself.
inline constexpr std::uint32_t FullSizeContentView = 1u << 15;
} // namespace Style

// Points the desktop's title bar takes above the content frame of a titled window (window frames
// are content frames), so a zoomed window keeps its title bar below the menu bar.
inline constexpr double TitleBarHeight = 28;

// Typed Accessibility values on the wire: exactly one key names the type.
//   {"bool": b} {"number": d} {"string": s} {"point": [x, y]} {"size": [w, h]}
//   {"element": {"pid": p, "window": n}} {"elements": [{"pid": p, "window": n}, …]}
inline nlohmann::json boolValue(bool b) {
    return {{"bool", b}};
}
inline nlohmann::json numberValue(double d) {
    return {{"number", d}};
}
inline nlohmann::json stringValue(const std::string &s) {
    return {{"string", s}};
}
inline nlohmann::json pointValue(double x, double y) {
    return {{"point", {x, y}}};
}
inline nlohmann::json sizeValue(double w, double h) {
    return {{"size", {w, h}}};
}
inline nlohmann::json elementRef(std::int32_t pid, std::uint32_t window) {
    return {{"pid", pid}, {"window", window}};
}
inline nlohmann::json elementValue(std::int32_t pid, std::uint32_t window) {
    return {{"element", elementRef(pid, window)}};
}

// Keys of an on-screen window-list entry.
inline constexpr const char *Layer = "kCGWindowLayer";
inline constexpr const char *Bounds = "kCGWindowBounds"; // {X, Y, Width, Height}, CG
inline constexpr const char *OwnerPID = "kCGWindowOwnerPID";
inline constexpr const char *OwnerName = "kCGWindowOwnerName";
inline constexpr const char *Number = "kCGWindowNumber";
inline constexpr const char *Name = "kCGWindowName";
inline constexpr const char *IsOnscreen = "kCGWindowIsOnscreen";

// The notice an owner gets, in order, for every change made to one of its windows from outside
// (Accessibility, the user hook) — transient frames of an animation included:
//   {"name": "windowChanged", "windowId", "frame": [x, y, w, h], "minimised", "fullScreen",
//    "visible", "cause": "ax"|"user"|"owner", "attribute"?}
inline constexpr const char *WindowChanged = "windowChanged";
// Key and main changes: {"name": "keyWindowChanged", "windowId", "key": bool}.
inline constexpr const char *KeyWindowChanged = "keyWindowChanged";

} // namespace SimDesktop::WindowWire
