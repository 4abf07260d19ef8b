/*
 * Keeps accessibility details as dynamic properties on the controls themselves, so they need no
 * table of their own and go away with the control. It also registers the adapter as this process's
 * provider, whose application element is the top from which the rest of the tree is reached.
 */
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/SimDesktop/Qt/AccessibilityElement.h"
#include "Platform/SimDesktop/Qt/MenuWindows.h"

#include <QObject>

#include <unistd.h>

namespace Platform::Simulated {

namespace Property = Platform::AccessibilityProperties;

void AccessibilityAdapter::install() {
    // A provider of another class is replaced, while an adapter already in place stays.
    if (!std::dynamic_pointer_cast<AccessibilityAdapter>(installed()))
        Platform::OwnProcessAccessibility::install(std::make_shared<AccessibilityAdapter>());
    MenuWindows::follow();
}

void AccessibilityAdapter::setIdentifier(QObject *control, const QString &identifier) {
    // Setting an invalid QVariant removes a dynamic property, so an empty identifier leaves none
    // behind, and identifier() then reads an empty string.
    control->setProperty(Property::identifier, identifier.isEmpty() ? QVariant() : QVariant(identifier));
}

QString AccessibilityAdapter::identifier(const QObject *control) {
    return control->property(Property::identifier).toString();
}

void AccessibilityAdapter::setValue(QObject *control, const QVariant &value) {
    control->setProperty(Property::value, value);
}

QVariant AccessibilityAdapter::value(const QObject *control) {
    return control->property(Property::value);
}

void AccessibilityAdapter::setRole(QObject *control, const QString &role) {
    control->setProperty(Property::role, role.isEmpty() ? QVariant() : QVariant(role));
}

QString AccessibilityAdapter::role(const QObject *control) {
    return control->property(Property::role).toString();
}

bool AccessibilityAdapter::ignored(const QObject *control) {
    return control->property(Property::ignored).toBool();
}

Platform::AXElementRef AccessibilityAdapter::applicationElement(const DesktopElement &desktop) {
    return AccessibilityElement::application(::getpid(), desktop);
}

} // namespace Platform::Simulated
