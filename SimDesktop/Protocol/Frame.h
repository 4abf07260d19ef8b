#pragma once

#include "SimDesktop/Protocol/Wire.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SimDesktop {

inline constexpr std::uint32_t ProtocolVersion = 1;
inline constexpr std::size_t MaxFrameSize = 1u << 20;
// The one rule for a frame's size, header included, on every side: a sender sends a frame it
// holds, a receiver takes it, and anything longer is neither sent nor taken.
constexpr bool frameFits(std::size_t size) {
    return size <= MaxFrameSize;
}
inline constexpr std::size_t FrameHeaderSize = 16;
inline constexpr std::uint32_t FrameMagic = 0x314B4453; // "SDK1"

// Every message kind. A request (the client's id ≠ 0) gets exactly one `Reply` or `Error` with the
// same id; the kinds marked one-way carry id 0 (or a sequence number where noted) and get no reply.
// Arguments and results are encoded `Value`s (JSON-shaped) except where marked binary.
enum class Op : std::uint16_t {
    // Connection
    Hello = 1, // {version, role: "app"|"tap"|"tool"|"control", bundleId?} -> {pid, serverPid, version}
    Reply = 2,
    Error = 3, // {code, message}

    // Events and taps
    PostEvent = 10,        // one-way, binary `PostedEvent`
    CreateTap = 11,        // tap connection only: {point, placement, options, mask} -> {tapId}
    TapRequest = 12,       // server -> tap, one-way, binary `TapRequestMessage`; id = sequence
    TapVerdict = 13,       // tap -> server, one-way, binary `TapVerdictMessage`; id = sequence
    TapNotice = 14,        // server -> tap, one-way, binary `TapNoticeMessage`
    EnableTap = 15,        // {tapId, enabled} -> {}
    TapState = 16,         // {tapId} -> {valid, enabled}
    InvalidateTap = 17,    // {tapId} -> {}
    TapList = 18,          // {} -> [TapRecord]
    SourceFlagsState = 19, // {state: -1|0|1} -> {flags}
    PointerLocation = 20,  // {} -> {x, y}
    Delivered = 21,        // server -> app, one-way, binary `DeliveredEvent`
    AddMonitor = 22,       // {mask} -> {monitorId}
    RemoveMonitor = 23,    // {monitorId} -> {}
    MonitorEvent = 24,     // server -> app, one-way, binary `DeliveredEvent` (a copy for a global monitor)

    // Applications
    RegisterApp = 30,         // {bundleId, name?, activationPolicy?, bundlePath?} -> AppRecord
    Apps = 31,                // {bundleId?} -> [AppRecord]
    FrontApp = 32,            // {} -> AppRecord | null
    AppInfo = 33,             // {pid} -> AppRecord | null (a dead pid answers terminated)
    Activate = 34,            // {pid, ignoringOtherApps} -> {accepted}
    Hide = 35,                // {pid} -> {accepted}
    Unhide = 36,              // {pid} -> {accepted}
    Terminate = 37,           // {pid} -> {accepted}
    ForceTerminate = 38,      // {pid} -> {accepted}
    SetActivationPolicy = 39, // {policy} -> {accepted}
    Launch = 40,  // {bundlePath, activates, createsNewInstance, addsToRecentItems, arguments, environment} ->
                  // AppRecord | null
    OpenURL = 41, // {url, reveal?} -> {opened}
    LookupBundle = 42,      // {bundleId} -> {path} | null
    FinishedLaunching = 43, // app -> server, one-way: the first window exists
    AppCommand =
        44, // server -> app, one-way: {command: "quit"|"reopen"|"openDocuments", hasVisibleWindows?, urls?}
    IconForFile = 45, // {path} -> {kind: "bundle"|"application"|"document"|"folder", path} (a PNG file)
    DockTileImage =
        46, // {image: PNG binary | null} -> {} (the Dock tile shows it instead of the bundle's icon)

    // Windows (a minimal model; the window area grows it)
    CreateWindow = 50, // {frame:[x,y,w,h], level, clickThrough?, title?} -> {windowId}
    UpdateWindow = 51, // {windowId, frame?, level?, visible?, clickThrough?} -> {}
    CloseWindow = 52,  // {windowId} -> {}
    Windows = 53,      // {pid?} -> [WindowRecord] front to back
    // The window area (WindowMessages.h): the on-screen list, Accessibility, the app's own AX state.
    WindowListQuery = 54, // {excludeDesktopElements?, window?, sheetOf?} -> [WindowListEntry]
    AXCall =
        55, // {pid, window, node?, call: "copy"|"set"|"action", name, value?, timeout} -> {error, value?}
            //   {…, call: "copyMany", names} -> {error, values: [{error, value?}]}
    AppAXState = 56, // {enhancedUserInterface?, policy?, servesTree?} -> {}
    LoginItem = 57,  // {action: "status"|"register"|"unregister"} -> {status}
    Panel = 58, // {kind: "open"|"save"|"alert", options} -> {paths}|{path}|{button}|{cancelled}|{interactive}

    // Notifications
    ObserveDarwin = 60,     // {name} -> {}
    UnobserveDarwin = 61,   // {name} -> {}
    PostDarwin = 62,        // {name} -> {} (the reply follows delivery to every observer's queue)
    Darwin = 63,            // server -> client, one-way: {name}
    Workspace = 64,         // server -> app, one-way: {name, app?}
    SessionDictionary = 65, // {} -> {CGSSessionScreenIsLocked?}
    Notice = 66, // server -> client, one-way: {name: "screensChanged"|"preferencesChanged"|..., ...}
    // {} -> {}: the workspace's notices (`Workspace`, and the notice "applicationChanged") come to this
    // connection from now on; nobody else's connection gets them.
    ObserveWorkspace = 67,

    // Displays and pointer
    Displays = 70, // {} -> [Display], index 0 the primary

    // Preferences
    PrefRead = 80,        // {domain, key?} -> {value} (absent when missing)
    PrefWrite = 81,       // {domain, key, value?} (no value removes) -> {}
    PrefSynchronize = 82, // {domain} -> {}

    // System services
    TrustCheck = 90,       // {prompt} -> {trusted}
    SecureInput = 91,      // {enabled} -> {}
    SecureInputState = 92, // {} -> {enabled}
    OSVersion = 93,        // {} -> {major, minor, patch}
    Settings = 94, // {} -> {doubleClickInterval, reduceMotion, appearance, preferredLanguages, voiceOver}
    LayoutTranslate =
        95, // {code, down, modifiers, keyboardType, deadKeyState} -> {status, characters, deadKeyState}
    ActivityBegin = 96, // {options, reason} -> {token}
    ActivityEnd = 97,   // {token} -> {}
    Log = 98,           // one-way: {subsystem, category, level, message}
    Layout = 99,        // {} -> {id, name, asciiCapable}

    // Menu bar and status items (StatusBarMessages.h)
    StatusItem = 110, // {action: "create", length?} | {action: "update", itemId, image?, template?, label?,
                      // actionMask?}
                      //   -> {itemId, frame}; {action: "remove", itemId} -> {}
    MainMenu = 111,   // {titles: [string]} -> {} (the titles the menu bar shows while the app is in front)

    // Session and control
    Status = 120,  // {} -> session status
    Control = 121, // control socket (and tool role for read-only commands): {argv:[...]} -> result

    // Drag and drop (DragMessages.h)
    DragReply = 130, // app -> server, one-way: {dragId, seq, accepted, action}

    // Accessibility of controls inside an application that serves its own tree (WindowMessages.h)
    AXRequest =
        140, // server -> app, one-way: {requestId, window, node, call, name?, names?, value?, deadline}
    AXAnswer = 141, // app -> server, one-way: {requestId, error, value?, values?}

    // The general pasteboard (Pasteboard.h): one text for the whole session and the count of its
    // changes; every change is the notice "pasteboardChanged" {changeCount} to every application.
    // A text longer than a frame travels in parts (`pasteboardPartEnd`), each a request of its own.
    PasteboardRead = 150,  // {changeCount?} -> {changeCount, size?, text?}: the text's first part and its
                           // whole size, left out when the count is the one given or the pasteboard is
                           // empty; {changeCount, offset} -> the part of that count's text at `offset`,
                           // or, when another copy came since, as a read from the start of the new one
    PasteboardWrite = 151, // {text?} (none empties it) | {size, part} (a copy in parts begins) | {part}
                           // (the next part) | {refusedBytes} (a copy over the limit, which empties it
                           // and is logged) -> {changeCount} once the copy is whole, {received} before
};

const char *opName(Op op);

// Codes of `Op::Error` replies.
namespace ErrorCode {
inline constexpr int BadRequest = 1; // malformed arguments
inline constexpr int UnknownOp = 2;
inline constexpr int NotTrusted = 3;   // the caller lacks Accessibility trust
inline constexpr int NotPermitted = 4; // wrong role or socket, or someone else's object
inline constexpr int NotFound = 5;
inline constexpr int Failed = 6; // the operation failed (including injected failures)
inline constexpr int BadVersion = 7;
} // namespace ErrorCode

struct Frame {
    Op op = Op::Error;
    std::uint16_t flags = 0;
    std::uint32_t id = 0;
    std::string_view payload; // refers into the decoded bytes
};

// Header: u32 size of the whole frame, u16 op, u16 flags, u32 id, u32 magic.
std::string encodeFrame(Op op, std::uint32_t id, std::string_view payload);
// Throws ProtocolError on a short, oversized, inconsistent or foreign frame.
Frame decodeFrame(std::string_view bytes);
// Why a frame of `size` bytes carrying `op` cannot be sent, none when it fits. A peer drops a frame
// over the limit and closes the connection that sent it, so a sender asks before sending.
std::optional<std::string> oversizedFrame(Op op, std::size_t size);

// JSON-shaped payloads: a compact tagged binary form of nlohmann::json (null, bool, integers,
// double, string, binary with subtype, array, object), with a nesting limit so no input can
// exhaust the stack or memory.
void encodeValue(Writer &out, const nlohmann::json &value);
nlohmann::json decodeValue(Reader &in);
std::string encodeValueFrame(Op op, std::uint32_t id, const nlohmann::json &value);
// The bytes `encodeValue` writes for `value`, counted without writing them: whether a value fits a
// frame is known before a frame is made of it.
std::size_t encodedValueSize(const nlohmann::json &value);
nlohmann::json decodeValuePayload(std::string_view payload);

} // namespace SimDesktop
