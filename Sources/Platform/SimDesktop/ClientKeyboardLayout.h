#pragma once

#include "SystemValues/KeyTranslator.h"

namespace SimDesktop {
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// The desktop's current layout; every translation is answered by the desktop, which owns the
// layout tables and switches them system-wide.
class ClientKeyboardLayout : public SystemValues::KeyTranslator {
public:
    ClientKeyboardLayout(SimDesktop::SystemClient &system, std::string identifier)
        : system_(system), identifier_(std::move(identifier)) {}

    std::string identifier() const override { return identifier_; }
    Translation translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                          std::uint32_t keyboardType, std::uint32_t options,
                          std::uint32_t &deadKeyState) const override;

private:
    SimDesktop::SystemClient &system_;
    std::string identifier_;
};

} // namespace Platform::Simulated
