#pragma once

#include "SimDesktop/Protocol/Frame.h"

#include <cstddef>

namespace SimDesktop {

// The most bytes of text (UTF-8) the session's pasteboard holds. The text travels whole in one
// frame (a copy, a paste, the control tool's answer), so the limit is a round number below the
// frame's, with room for what surrounds the text. A copy over it is refused, and the pasteboard is
// emptied rather than left holding an older text the person did not mean to paste.
inline constexpr std::size_t MaxPasteboardBytes = 1'000'000;
static_assert(MaxPasteboardBytes + 4096 <= MaxFrameSize);

constexpr bool pasteboardHolds(std::size_t bytes) {
    return bytes <= MaxPasteboardBytes;
}

// The notice every application gets when the pasteboard changes: {name, changeCount}.
inline constexpr const char *PasteboardChanged = "pasteboardChanged";

} // namespace SimDesktop
