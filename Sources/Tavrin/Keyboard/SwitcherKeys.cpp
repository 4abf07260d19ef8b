/*
 * Translates keyboard events into the terms of the switcher's gesture machine: a key code, its
 * modifiers and, while a session is open, the letter the key types. The letters come from a table
 * built beforehand out of the current layout, so a table made before a layout change keeps the old
 * letters.
 */
#include "Tavrin/Keyboard/SwitcherKeys.h"

#include "VontrelCore/KeyboardLayout.h"

#include <QString>

namespace Tavrin::SwitcherKeys {

ShortcutTable shortcutTable(Platform::InputSources &inputSources) {
    const auto layout = inputSources.currentKeyboardLayout();
    return VontrelCore::KeyboardLayout::shortcutTable(
        [&layout](std::uint16_t keyCode) -> std::optional<std::string> {
            // Without a layout no key gets a letter.
            if (!layout)
                return std::nullopt;
            // The key pressed on its own, dead keys as they work: a dead key types nothing yet, so
            // it is no letter to jump to, whatever mark it would put on the next key.
            std::uint32_t deadKeyState = 0;
            const auto translation = layout->translate(keyCode, SystemValues::KeyTranslator::KeyAction::down,
                                                       0, 0, 0, deadKeyState);
            if (translation.status != 0)
                return std::nullopt;
            return QString::fromStdU16String(translation.characters).toStdString();
        });
}

std::pair<bool, std::optional<VontrelCore::KeyboardGesture::Action>>
keyDown(VontrelCore::KeyboardGesture &gesture, const SystemValues::Event &event, bool sessionOpen,
        const ShortcutTable &shortcuts) {
    const auto keyCode = event.integerField(SystemValues::EventField::KeyboardKeycode);
    std::optional<std::string> letter;
    // Outside a session the machine is given no letter, even for a key that has one.
    if (sessionOpen)
        if (auto it = shortcuts.find(static_cast<std::uint16_t>(keyCode)); it != shortcuts.end())
            letter = it->second;
    return gesture.keyDown(
        keyCode, event.flags & SystemValues::EventFlag::Command, event.flags & SystemValues::EventFlag::Shift,
        event.flags & (SystemValues::EventFlag::Alternate | SystemValues::EventFlag::Control),
        event.integerField(SystemValues::EventField::KeyboardAutorepeat) != 0, sessionOpen, letter);
}

// The flags describe the state after the change. Letting go of one Command key while the other is
// held leaves the Command flag set, so the answer is false until the second goes up. The key code
// check keeps a change of another modifier, such as Shift released with no Command held, from
// counting.
bool isCommandRelease(const SystemValues::Event &event) {
    const auto keyCode = event.integerField(SystemValues::EventField::KeyboardKeycode);
    return event.type == SystemValues::EventType::FlagsChanged &&
           (keyCode == SystemValues::KeyCode::RightCommand || keyCode == SystemValues::KeyCode::Command) &&
           !(event.flags & SystemValues::EventFlag::Command);
}

} // namespace Tavrin::SwitcherKeys
