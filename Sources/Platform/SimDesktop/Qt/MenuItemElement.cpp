/*
 * Presents one action of an open QMenu as an accessibility element. Reads take the action's state
 * at the moment of asking and hand it to Readings or store it in the value directly, so no copy of
 * the state is kept here. Parent and child elements are made on request through ElementKinds,
 * passing this element along. A press is checked at once, but closing the menus and triggering the
 * action are handed to Readings::later.
 */
#include "Platform/SimDesktop/Qt/MenuItemElement.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Readings = AccessibilityReadings;

AXElementRef ElementKinds::menuItem(const AccessibilityElement &from, QWidget *menu, QAction *action) {
    return madeFrom<MenuItemElement>(from, menu, action);
}

MenuItemElement::MenuItemElement(pid_t pid, DesktopElement desktop, QWidget *menu, QAction *action)
    : AccessibilityElement(pid, std::move(desktop), menu, 0), action_(action) {}

AccessibilityElement::Control MenuItemElement::control() const {
    return {widget(), action_.data(), -1};
}

// The cast is unchecked, so the caller must already know that the other element is a menu item.
// Menu and action must both match, since one QAction can sit in several menus.
bool MenuItemElement::sameAs(const AccessibilityElement &other) const {
    const auto &item = static_cast<const MenuItemElement &>(other);
    return item.widget() == widget() && item.action_ == action_;
}

// The action can be deleted while its menu lives on, so both are tested. The reads and the press
// below use the action on the strength of this test.
bool MenuItemElement::alive() {
    return widget() && action_;
}

std::vector<AXElementRef> MenuItemElement::children() {
    std::vector<AXElementRef> out;
    // A submenu counts as a child only while it is on screen; a closed one leaves the list empty.
    if (QMenu *sub = action_->menu(); sub && sub->isVisible())
        out.push_back(ElementKinds::widget(*this, sub));
    return out;
}

AXElementRef MenuItemElement::parent() {
    return ElementKinds::widget(*this, widget());
}

AXError MenuItemElement::copyHere(const std::string &name, AXValue &value) {
    QAction *a = action_;
    if (name == "AXRole")
        return Readings::text(QString::fromLatin1(Platform::AccessibilityRoles::menuItem), value);
    // QAction::text returns a copy, so taking out the mnemonic marks leaves the action alone:
    // "&Open" reads as "Open".
    if (name == "AXTitle" || name == "AXDescription")
        return Readings::text(a->text().remove(QLatin1Char('&')), value);
    if (name == "AXIdentifier")
        return Readings::text(a->property(Platform::AccessibilityProperties::identifier).toString(), value);
    if (name == "AXEnabled") {
        value = a->isEnabled();
        return AXError::success;
    }
    if (name == "AXSelected") {
        const auto *menu = qobject_cast<QMenu *>(widget());
        // The highlight belongs to the menu, not the action, so it is read by comparing the menu's
        // active action with this one.
        value = menu && menu->activeAction() == a;
        return AXError::success;
    }
    if (name == "AXMenuItemMarkChar")
        return Readings::markOf(a->isChecked(), value);
    return AXError::attributeUnsupported;
}

// The whole menu closes first, as a chosen item closes it, then the item triggers.
AXError MenuItemElement::performHere(const std::string &action) {
    if (action != "AXPress")
        return AXError::actionUnsupported;
    // Held weakly and captured by value, because the action may be deleted before the queued work
    // gets to it.
    QPointer<QAction> a = action_;
    // An item that opens a submenu has nothing to trigger, so it takes no press.
    if (a->menu())
        return AXError::actionUnsupported;
    if (!a->isEnabled() || !widget()->isVisible())
        return AXError::cannotComplete;
    return Readings::later(QCoreApplication::instance(), [a] {
        for (int depth = 0; depth < 32; ++depth) { // bounded: a menu may refuse to close
            // Asked again on each turn, since closing the innermost popup makes the one beneath it
            // active: three nested menus take three closes, and the fourth turn finds none.
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                break;
            popup->close();
        }
        // Tested again because closing the menus may have destroyed the action.
        if (a)
            a->activate(QAction::Trigger);
    });
}

} // namespace Platform::Simulated
