/*
 * Remembers the last Fn state and compares modifier-like events with it.
 */
#include "LunketCore/FunctionModifierTransitionTracker.h"

#include "SystemValues/KeyCodes.h"

namespace LunketCore {

std::optional<std::uint16_t> FunctionModifierTransitionTracker::canonicalKeyCode(std::uint16_t rawKeyCode,
                                                                                 bool functionDown,
                                                                                 bool isModifierLikeEvent) {
    // Another key's event counts only if its flag differs from `isDown_`; the Fn key's own code
    // passes even when the state is unchanged.
    if (!isModifierLikeEvent || (rawKeyCode != SystemValues::KeyCode::Function && functionDown == isDown_))
        return std::nullopt;
    isDown_ = functionDown;
    return SystemValues::KeyCode::Function;
}

} // namespace LunketCore
