#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The menu bar's wire vocabulary shared by the server, the program's status-bar client and the
// viewer: item lengths, the button phases an item acts on, the image limits and the notices an
// owner receives about its items.
namespace SimDesktop::StatusBarWire {

// A length that makes the item as wide as the menu bar is high.
inline constexpr double SquareLength = -2;
// Widest variable-length item the strip takes, in points.
inline constexpr double MaxLength = 1000;

// Action masks are event-type masks: bit (1 << type) for the mouse event types.
inline constexpr std::uint64_t LeftMouseDown = 1u << 1;
inline constexpr std::uint64_t LeftMouseUp = 1u << 2;
inline constexpr std::uint64_t RightMouseDown = 1u << 3;
inline constexpr std::uint64_t RightMouseUp = 1u << 4;
// Both buttons act when released.
inline constexpr std::uint64_t DefaultActionMask = LeftMouseUp | RightMouseUp;

inline constexpr std::uint64_t maskBit(bool right, bool up) {
    return right ? (up ? RightMouseUp : RightMouseDown) : (up ? LeftMouseUp : LeftMouseDown);
}

// Item images are PNG files; larger ones are refused (a menu-bar image is a few hundred bytes).
inline constexpr std::size_t MaxImageBytes = 256 * 1024;
inline constexpr std::string_view PngSignature{"\x89PNG\r\n\x1a\n", 8};
inline bool looksLikePng(std::string_view bytes) {
    return bytes.size() > 24 && bytes.size() <= MaxImageBytes && bytes.substr(0, 8) == PngSignature;
}
// A Dock tile image is a full-size application icon (1024 pixels square), kept well inside a frame.
inline constexpr std::size_t MaxTileImageBytes = 640 * 1024;
inline bool looksLikeTileImage(std::string_view bytes) {
    return bytes.size() > 24 && bytes.size() <= MaxTileImageBytes && bytes.substr(0, 8) == PngSignature;
}

// Longest accessibility label and menu title, in bytes, and the most titles a main menu publishes.
inline constexpr std::size_t MaxTextBytes = 1024;
inline constexpr std::size_t MaxMenuTitles = 64;

// Notices to the owner (Op::Notice):
//   {"name": "statusItemClicked", "itemId", "button": "left"|"right", "phase": "down"|"up"}
//   {"name": "statusItemFrame", "itemId", "frame": [x, y, w, h]} (CG; after the strip changed)
//   {"name": "menuBarTitleClicked", "index", "title", "location": [x, y]} (to the front app)
inline constexpr const char *ItemClicked = "statusItemClicked";
inline constexpr const char *ItemFrame = "statusItemFrame";
inline constexpr const char *TitleClicked = "menuBarTitleClicked";

} // namespace SimDesktop::StatusBarWire
