/*
 * Filters the key events a recorder may take and turns one into a shortcut. `shortcutOf` does not
 * look at the event type, so `acceptable` has to be asked first.
 */
#include "Tavrin/Recording/ShortcutRecording.h"

#include "SystemValues/EventConstants.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"

namespace Tavrin {

ShortcutRecording::~ShortcutRecording() {
    // Only the address is compared there, so this works although the derived part is already
    // destroyed.
    ShortcutRecordingSession::release(this);
}

bool ShortcutRecording::acceptable(const SystemValues::AppEvent &event) {
    if (event.type == SystemValues::EventType::KeyDown)
        return true;
    // Fn arrives as a flags change on both press and release; its flag is set only on the press.
    return event.type == SystemValues::EventType::FlagsChanged && event.keyCode == functionKeyCode &&
           (event.modifierFlags & functionFlag) != 0;
}

std::optional<LunketCore::Shortcut> ShortcutRecording::shortcutOf(const SystemValues::AppEvent &event) {
    if (event.keyCode == escapeKeyCode)
        return std::nullopt;
    const auto label =
        event.keyCode == functionKeyCode
            ? std::string(functionLabel)
            : LunketCore::Shortcut::keyCapLabel(event.keyCode, event.charactersIgnoringModifiers);
    return LunketCore::Shortcut(event.keyCode, event.modifierFlags & LunketCore::Shortcut::modifierMask,
                                label);
}

} // namespace Tavrin
