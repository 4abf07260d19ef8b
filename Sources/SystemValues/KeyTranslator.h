#pragma once

#include <cstdint>
#include <string>

namespace SystemValues {

// The current ASCII-capable keyboard layout: what each virtual key code types, with dead keys.
// The system's key-translation contract; the platform's input sources serve it.
class KeyTranslator {
public:
    enum class KeyAction { down = 0, up = 1, autoKey = 2, display = 3 };
    // Carbon-style modifier key state: Command 1, Shift 2, Caps Lock 4, Option 8, Control 16.
    static constexpr std::uint32_t commandKeyState = 1;
    static constexpr std::uint32_t shiftKeyState = 2;
    static constexpr std::uint32_t alphaLockState = 4;
    static constexpr std::uint32_t optionKeyState = 8;
    // Option bit 0: dead keys type their accent at once instead of waiting for the next key.
    static constexpr std::uint32_t noDeadKeysOption = 1;
    static constexpr std::int32_t missingKeyDataStatus = -25341;

    struct Translation {
        std::int32_t status = 0;
        std::u16string characters; // at most 4 UTF-16 units
    };

    virtual ~KeyTranslator() = default;

    virtual std::string identifier() const = 0;
    // The contract of the system's key translation: `deadKeyState` carries a pending dead key from
    // one call to the next (0 when none); a dead key types nothing and leaves a non-zero state.
    virtual Translation translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                                  std::uint32_t keyboardType, std::uint32_t options,
                                  std::uint32_t &deadKeyState) const = 0;

    // The modifier key state of event flags.
    static std::uint32_t modifierKeyState(std::uint64_t eventFlags) {
        std::uint32_t state = 0;
        if (eventFlags & 0x100000)
            state |= commandKeyState;
        if (eventFlags & 0x20000)
            state |= shiftKeyState;
        if (eventFlags & 0x10000)
            state |= alphaLockState;
        if (eventFlags & 0x80000)
            state |= optionKeyState;
        if (eventFlags & 0x40000)
            state |= 16;
        return state;
    }
};

} // namespace SystemValues
