#include "VontrelCore/KeyboardGesture.h"

#include "SystemValues/KeyCodes.h"

namespace VontrelCore {

namespace Key = SystemValues::KeyCode;

KeyboardGesture::Answer KeyboardGesture::keyDown(std::int64_t code, bool command, bool shift,
                                                 bool otherModifier, bool repeated, bool sessionOpen,
                                                 const std::optional<std::string> &letter) {
    // While the panel is open, Escape and Space must never reach the front application, whatever
    // else is held and even as an auto-repeat.
    if ((code == Key::Space || code == Key::Escape) && sessionOpen) {
        consumed_.insert(code);
        return {true, Action::cancel()};
    }
    if (consumed_.contains(code))
        return {true, std::nullopt};
    if (code == Key::Tab) {
        if (!(command || sessionOpen) || otherModifier)
            return {false, std::nullopt};
        // A repeat we did not swallow the key-down of (the machine was reset meanwhile) steps
        // nothing; it is only hidden from the front application while the panel is up.
        if (repeated)
            return {sessionOpen, std::nullopt};
        consumed_.insert(code);
        return {true, Action::tab(shift)};
    }
    if (sessionOpen && !otherModifier && letter) {
        if (repeated)
            return {true, std::nullopt};
        consumed_.insert(code);
        return {true, Action::letter(*letter)};
    }
    return {false, std::nullopt};
}

bool KeyboardGesture::keyUp(std::int64_t code) {
    return consumed_.erase(code) > 0;
}

void KeyboardGesture::undoConsumption(std::int64_t code) {
    consumed_.erase(code);
}

void KeyboardGesture::reset() {
    consumed_.clear();
}

std::optional<KeyboardGesture::Action> KeyboardGesture::flagsChanged(std::int64_t code, bool command) const {
    if ((code == Key::RightCommand || code == Key::Command) && !command)
        return Action::release();
    return std::nullopt;
}

} // namespace VontrelCore
