#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

namespace Platform::Simulated {

// The application: its windows front to back, its name and the focused control.
class ApplicationElement : public AccessibilityElement {
public:
    ApplicationElement(pid_t pid, DesktopElement desktop);

    std::optional<DesktopIdentity> desktopIdentity() const override;
    Control control() const override { return {nullptr, nullptr, -1}; }

protected:
    bool alive() override { return true; }
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    std::vector<Platform::AXElementRef> children() override;
    Platform::AXElementRef parent() override { return nullptr; }
    bool sameAs(const AccessibilityElement &) const override { return true; }
};

} // namespace Platform::Simulated
