#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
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
inline constexpr int NotImplemented = -25208;
inline constexpr int APIDisabled = -25211;
inline constexpr int NoValue = -25212;
// The system's name of a result ("kAXErrorCannotComplete"), for messages; "" for other numbers.
inline const char *name(int error) {
    switch (error) {
    case Success:
        return "kAXErrorSuccess";
    case Failure:
        return "kAXErrorFailure";
    case IllegalArgument:
        return "kAXErrorIllegalArgument";
    case InvalidElement:
        return "kAXErrorInvalidUIElement";
    case CannotComplete:
        return "kAXErrorCannotComplete";
    case AttributeUnsupported:
        return "kAXErrorAttributeUnsupported";
    case ActionUnsupported:
        return "kAXErrorActionUnsupported";
    case NotImplemented:
        return "kAXErrorNotImplemented";
    case APIDisabled:
        return "kAXErrorAPIDisabled";
    case NoValue:
        return "kAXErrorNoValue";
    default:
        return "";
    }
}
} // namespace AXResult

// Seconds an Accessibility message waits when the caller did not set its own time-out: the
// session's `axMessagingTimeout`, this by default, at most the maximum.
inline constexpr double DefaultMessagingTimeout = 6.0;
inline constexpr double MaxMessagingTimeout = 60.0;

// Window numbers with this bit name an element that is listed among an app's windows but is no
// window (a scroll area, as some applications expose one).
inline constexpr std::uint32_t PseudoElementBit = 0x80000000u;

// The menu bar's elements, which the desktop keeps: pseudo-element numbers with a kind in bits
// 24–30 and an index (a menu title's) or an item number (a status item's) in the low 24 bits. The
// scroll areas above are kind 0.
namespace MenuBarElement {
inline constexpr std::uint32_t KindMask = 0x7F000000u;
inline constexpr std::uint32_t IndexMask = 0x00FFFFFFu;
inline constexpr std::uint32_t MenuBar = PseudoElementBit | 0x01000000u;       // the app's menu titles
inline constexpr std::uint32_t Title = PseudoElementBit | 0x02000000u;         // | title index
inline constexpr std::uint32_t ExtrasMenuBar = PseudoElementBit | 0x03000000u; // the app's status items
inline constexpr std::uint32_t StatusItem = PseudoElementBit | 0x04000000u;    // | item number
inline constexpr std::uint32_t kind(std::uint32_t window) {
    return window & (PseudoElementBit | KindMask);
}
} // namespace MenuBarElement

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
//   {"range": [location, length]} (a text range in UTF-16 units, whole numbers from 0)
//   {"element": {"pid": p, "window": n, "node"?: c}} {"elements": [{"pid": p, "window": n, "node"?: c}, …]}
// An element is (pid, window, node): node 0 is what the desktop keeps (the application when the
// window is 0, else the window); another node is a control inside the application, numbered by
// the application itself (see AXRequest below), and its window is the one holding it (0 if none).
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
inline nlohmann::json rangeValue(std::int64_t location, std::int64_t length) {
    return {{"range", {location, length}}};
}
// The two finite numbers of a point or size value (`key` "point" or "size"); false when `v` has none.
inline bool numberPair(const nlohmann::json &v, const char *key, double &a, double &b) {
    if (!v.is_object() || !v.contains(key) || !v[key].is_array() || v[key].size() != 2 ||
        !v[key][0].is_number() || !v[key][1].is_number())
        return false;
    a = v[key][0].get<double>();
    b = v[key][1].get<double>();
    return std::isfinite(a) && std::isfinite(b);
}
inline nlohmann::json elementRef(std::int32_t pid, std::uint32_t window, std::uint64_t node = 0) {
    nlohmann::json ref = {{"pid", pid}, {"window", window}};
    if (node)
        ref["node"] = node;
    return ref;
}
inline nlohmann::json elementValue(std::int32_t pid, std::uint32_t window, std::uint64_t node = 0) {
    return {{"element", elementRef(pid, window, node)}};
}

// An application that serves its own tree declares it once (`AppAXState {servesTree: true}`);
// the desktop then forwards to it, as `AXRequest`, every call on a control (node ≠ 0) and, on its
// application and window elements, the attributes below, which the desktop does not keep. The
// request's `deadline` is CLOCK_MONOTONIC nanoseconds: a request the owner reaches later is
// dropped unanswered, never run late, since its caller has already been told −25204.
inline constexpr const char *ServesTree = "servesTree";
// Every application also answers for its application and window elements before the desktop
// reads or writes them (`AXRequest` with call `confirm`), as the real system asks the owner: a
// process that does not answer (stopped, hung) gives its caller −25204 at the caller's time-out,
// and a write it never confirmed does not happen. A client says in its handshake that it answers
// (`confirmsAX: true`); one that does not is answered from the records alone.
inline constexpr const char *ConfirmsAX = "confirmsAX";
inline constexpr const char *ConfirmCall = "confirm";
inline bool forwardedOnDesktopElement(const std::string &name) {
    return name == "AXChildren" || name == "AXIdentifier" || name == "AXDescription" || name == "AXEnabled" ||
           name == "AXParent" || name == "AXValue" || name == "AXFocusedUIElement";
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
