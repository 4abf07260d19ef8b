#include "LunketCore/FunctionModifierTransitionTracker.h"

#include "LunketCore/Shortcut.h"

namespace LunketCore {

std::optional<std::uint16_t> FunctionModifierTransitionTracker::canonicalKeyCode(std::uint16_t rawKeyCode,
                                                                                 bool functionDown,
                                                                                 bool isModifierLikeEvent) {
    if (!isModifierLikeEvent || (rawKeyCode != Shortcut::functionKeyCode && functionDown == isDown_))
        return std::nullopt;
    isDown_ = functionDown;
    return Shortcut::functionKeyCode;
}

} // namespace LunketCore
