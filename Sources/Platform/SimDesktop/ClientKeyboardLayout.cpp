/*
 * Translates a key press through the desktop while the caller keeps the dead-key state between
 * calls. A key release gives an empty result without a request, and a client error gives
 * missingKeyDataStatus with the caller's state unchanged.
 */
#include "Platform/SimDesktop/ClientKeyboardLayout.h"

#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

SystemValues::KeyTranslator::Translation
ClientKeyboardLayout::translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                                std::uint32_t keyboardType, std::uint32_t options,
                                std::uint32_t &deadKeyState) const {
    if (action == KeyAction::up)
        return {0, {}};
    try {
        const std::uint32_t pending = (options & noDeadKeysOption) ? 0 : deadKeyState;
        auto result = system_.translate(keyCode, true, modifierKeyState, keyboardType, pending);
        if (result.status == 0 && (options & noDeadKeysOption) && result.characters.empty() &&
            result.deadKeyState != 0) {
            // Asked for no dead keys: a dead key types its accent, which the key followed by a
            // space gives.
            std::uint32_t state = result.deadKeyState;
            // No modifiers are passed, so those held for the dead key do not alter the space.
            result = system_.translate(49, true, 0, keyboardType, state);
            result.deadKeyState = 0;
        }
        // With the no-dead-keys option the caller's state is neither read nor written.
        if (!(options & noDeadKeysOption))
            deadKeyState = result.deadKeyState;
        return {result.status, result.characters};
    } catch (const SimDesktop::ClientError &) {
        return {missingKeyDataStatus, {}};
    }
}

} // namespace Platform::Simulated
