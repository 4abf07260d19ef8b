/*
 * Presents a menu widget as an accessibility element whose answers are read from the widget at
 * each call. Its children come from the menu's actions, and attributes not handled here fall
 * through to the shared frame reading.
 */
#include "Platform/SimDesktop/Qt/MenuElement.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"

#include <QAction>
#include <QMenu>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Readings = AccessibilityReadings;

AXElementRef ElementKinds::menu(const AccessibilityElement &from, QWidget *menu) {
    return madeFrom<MenuElement>(from, menu);
}

MenuElement::MenuElement(pid_t pid, DesktopElement desktop, QWidget *menu)
    : AccessibilityElement(pid, std::move(desktop), menu, 0) {}

AccessibilityElement::Control MenuElement::control() const {
    return {widget(), widget(), -1};
}

// Elements are made afresh on request, so two are equal when they stand for the same widget, not
// when they are the same object.
bool MenuElement::sameAs(const AccessibilityElement &other) const {
    return static_cast<const MenuElement &>(other).widget() == widget();
}

// Hidden actions and separators are passed over: Copy, a separator and Paste give two children. A
// widget that is gone or is no QMenu gives none.
std::vector<AXElementRef> MenuElement::children() {
    std::vector<AXElementRef> out;
    if (auto *open = qobject_cast<QMenu *>(widget()))
        for (QAction *a : open->actions())
            if (a->isVisible() && !a->isSeparator())
                out.push_back(ElementKinds::menuItem(*this, open, a));
    return out;
}

// Built from this element's own widget, not from that widget's parent.
AXElementRef MenuElement::parent() {
    return ElementKinds::widget(*this, widget());
}

AXError MenuElement::copyHere(const std::string &name, AXValue &value) {
    auto *open = qobject_cast<QMenu *>(widget());
    // The cast also yields null for a null widget, so this check must come before any attribute is
    // read.
    if (!open)
        return AXError::invalidUIElement;
    if (name == "AXRole")
        return Readings::text(QString::fromLatin1(Platform::AccessibilityRoles::menu), value);
    if (name == "AXTitle")
        return Readings::text(Readings::menuTitle(*open), value);
    if (name == "AXIdentifier")
        return AXError::noValue;
    if (name == "AXEnabled") {
        value = open->isEnabled();
        return AXError::success;
    }
    return Readings::frameOf(*open, name, value);
}

} // namespace Platform::Simulated
