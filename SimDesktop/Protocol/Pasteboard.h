#pragma once

#include "SimDesktop/Protocol/Frame.h"

#include <cstddef>
#include <string_view>

namespace SimDesktop {

// The most bytes of text (UTF-8) the session's pasteboard holds. The bound keeps the desktop safe
// from a peer, not a person from their text: it is far above anything a program of the session
// holds (a configuration's notes reach a few megabytes), and a text travels in parts of at most
// `PasteboardPartBytes`, so the frame's size never limits a copy. A copy over it is refused and the
// pasteboard emptied rather than left holding an older text the person did not mean to paste.
inline constexpr std::size_t MaxPasteboardBytes = std::size_t{64} << 20;
// The most bytes of unfinished copies the desktop keeps for all its peers together: a copy that
// would take it past this waits for no one and is refused.
inline constexpr std::size_t MaxPasteboardUploadBytes = 2 * MaxPasteboardBytes;

// The most bytes of text one frame carries, with room for what surrounds it.
inline constexpr std::size_t PasteboardPartBytes = 1'000'000;
static_assert(PasteboardPartBytes + 4096 <= MaxFrameSize);

constexpr bool pasteboardHolds(std::size_t bytes) {
    return bytes <= MaxPasteboardBytes;
}

// Where the part of `text` that starts at `offset` ends: at most `PasteboardPartBytes` on, never
// inside a character, so each part is whole UTF-8 on its own.
constexpr std::size_t pasteboardPartEnd(std::string_view text, std::size_t offset) {
    std::size_t end = offset + PasteboardPartBytes;
    if (end >= text.size())
        return text.size();
    while (end > offset && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end > offset ? end : offset + PasteboardPartBytes; // not UTF-8: cut where it falls
}

// The notice every application gets when the pasteboard changes: {name, changeCount}.
inline constexpr const char *PasteboardChanged = "pasteboardChanged";

} // namespace SimDesktop
