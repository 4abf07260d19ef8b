#pragma once

#include <cstdint>
#include <optional>

namespace LunketCore {

// Turns changes of the Fn modifier flag into key events with key code 63, so that a bare Fn press
// reaches the mapping engine like any other key.
class FunctionModifierTransitionTracker {
public:
    explicit FunctionModifierTransitionTracker(bool isDown = false) : isDown_(isDown) {}

    // Whether Fn was down at the last transition seen.
    bool isDown() const { return isDown_; }
    void reset(bool isDown) { isDown_ = isDown; }

    // 63 for a modifier-like event of the Fn key itself or one that flips the Fn state (recording
    // the new state); nothing otherwise, with the state left as it was.
    std::optional<std::uint16_t> canonicalKeyCode(std::uint16_t rawKeyCode, bool functionDown,
                                                  bool isModifierLikeEvent);

private:
    bool isDown_;
};

} // namespace LunketCore
