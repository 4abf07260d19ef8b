#pragma once

#include "SystemValues/KeyTranslator.h"

#include <cstdint>
#include <map>
#include <string>

namespace PlatformFakes {

// A keyboard layout given as a table: for tests that need a particular layout without a desktop.
class TableKeyboardLayout : public SystemValues::KeyTranslator {
public:
    struct Key {
        std::u16string base;
        std::u16string shifted;
        bool dead = false; // types nothing itself; the next key is combined through `compose`
    };

    TableKeyboardLayout(std::string identifier, std::map<std::uint16_t, Key> keys,
                        std::map<std::u16string, std::u16string> compose = {});

    std::string identifier() const override { return identifier_; }
    Translation translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                          std::uint32_t keyboardType, std::uint32_t options,
                          std::uint32_t &deadKeyState) const override;

    static TableKeyboardLayout usANSI();
    static TableKeyboardLayout usInternational(); // ' and ` are dead keys
    static TableKeyboardLayout azerty();          // AZERTY-like; code 3 does not type F
    // A layout without key data: every translation fails.
    static TableKeyboardLayout withoutKeyData();

private:
    std::string identifier_;
    std::map<std::uint16_t, Key> keys_;
    std::map<std::u16string, std::u16string> compose_;
};

} // namespace PlatformFakes
