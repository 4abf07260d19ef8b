#pragma once

#include "SystemValues/KeyTranslator.h"

namespace Platform::Simulated {

class DesktopClient;

// The desktop's current layout; every translation is answered by the desktop, which owns the
// layout tables and switches them system-wide.
class ClientKeyboardLayout : public SystemValues::KeyTranslator {
public:
    ClientKeyboardLayout(DesktopClient &desktop, std::string identifier)
        : desktop_(desktop), identifier_(std::move(identifier)) {}

    std::string identifier() const override { return identifier_; }
    Translation translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                          std::uint32_t keyboardType, std::uint32_t options,
                          std::uint32_t &deadKeyState) const override;

private:
    DesktopClient &desktop_;
    std::string identifier_;
};

} // namespace Platform::Simulated
