#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
#include <string>

// Mac key codes and event flags turned into Qt's terms the way Qt itself does on the original
// platform: Command is Qt's Control, Control is Qt's Meta, so the standard key bindings
// (Ctrl+W = ⌘W, Meta+H = ⌃H) read as they do there.
namespace SimDesktopQt::KeyMapping {

Qt::KeyboardModifiers modifiers(std::uint64_t flags);
// The reverse, for recorders and tests (Caps Lock and Fn have no Qt modifier).
std::uint64_t flags(Qt::KeyboardModifiers modifiers);

// The Qt key of a key-down or key-up: named keys by table, every other key from the layout's
// characters (`charactersIgnoringModifiers`); Qt::Key_unknown when neither knows it.
int key(std::uint16_t keyCode, const std::string &charactersIgnoringModifiers, std::uint64_t flags);

// The text a key event carries: empty while Command or Control is held (an unmatched shortcut
// never types) and for keys that type nothing.
QString text(std::uint16_t keyCode, const std::string &characters, std::uint64_t flags);

// A modifier key of a flags-changed event: its Qt key and the flag bit that says "held".
// Nothing for Fn (only monitors and taps see it) and for unknown codes.
struct ModifierKey {
    int key = 0;
    std::uint64_t flag = 0;
};
std::optional<ModifierKey> modifierKey(std::uint16_t keyCode);

} // namespace SimDesktopQt::KeyMapping
