#pragma once

#include <Qt>

namespace SimDesktopQt::KeyEquivalents {

// Offers a key down that reached the application without a key window to its key equivalents,
// as the menu bar takes them on the original platform whatever window is open: the enabled
// application-wide actions that a window of the program carries (its main menu's items) and whose
// shortcut is exactly this key. Triggers the first and answers true; false when none matches.
bool perform(int key, Qt::KeyboardModifiers modifiers);

} // namespace SimDesktopQt::KeyEquivalents
