#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

namespace Platform::Simulated {

// A widget, or one of our windows (a sheet is a child of its parent window). Its role comes from
// the role the program gave it, else its class, else the toolkit's accessibility. A control takes
// the focus, a slider its value and a text field its text; a button, a pop-up button and a slider
// take their actions, and a widget with a context menu opens it.
class WidgetElement : public AccessibilityElement {
public:
    WidgetElement(pid_t pid, DesktopElement desktop, QWidget *widget, std::uint32_t window);

    Control control() const override;

protected:
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError setHere(const std::string &name, const Platform::AXValue &value) override;
    Platform::AXError performHere(const std::string &action) override;
    std::vector<Platform::AXElementRef> children() override;
    Platform::AXElementRef parent() override;
    bool sameAs(const AccessibilityElement &other) const override;

private:
    Platform::AXError press();
};

} // namespace Platform::Simulated
