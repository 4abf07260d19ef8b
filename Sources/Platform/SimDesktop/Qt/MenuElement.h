#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

namespace Platform::Simulated {

// The menu inside an open menu's window: titled by the menu's title where it has one, its items
// (separators left out) its children.
class MenuElement : public AccessibilityElement {
public:
    MenuElement(pid_t pid, DesktopElement desktop, QWidget *menu);

    Control control() const override;

protected:
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    std::vector<Platform::AXElementRef> children() override;
    Platform::AXElementRef parent() override;
    bool sameAs(const AccessibilityElement &other) const override;
};

} // namespace Platform::Simulated
