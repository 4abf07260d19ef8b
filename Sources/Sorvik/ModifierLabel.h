#pragma once

#include "LunketCore/Shortcut.h"

#include <cstdint>
#include <string>

namespace Sorvik {

// How the gesture and trackpad pages write a set of held modifiers: "⌃⌥⇧⌘" order, no separators,
// "" for none. The same glyphs as every shortcut shows, so it defers to the shortcut's helper.
inline std::string modifierLabel(std::uint64_t flags) {
    return LunketCore::Shortcut::modifierGlyphs(flags);
}

} // namespace Sorvik
