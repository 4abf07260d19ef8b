#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include <QPointer>

class QAction;

namespace Platform::Simulated {

// An item of an open menu: selected while it holds the highlight (the keyboard's or the pointer's),
// marked while checked; a submenu's item holds the submenu while it is open.
class MenuItemElement : public AccessibilityElement {
public:
    MenuItemElement(pid_t pid, DesktopElement desktop, QWidget *menu, QAction *action);

    Control control() const override;

protected:
    bool alive() override;
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError performHere(const std::string &action) override;
    std::vector<Platform::AXElementRef> children() override;
    Platform::AXElementRef parent() override;
    bool sameAs(const AccessibilityElement &other) const override;

private:
    QPointer<QAction> action_;
};

} // namespace Platform::Simulated
