#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"

#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include <QObject>

#include <unistd.h>

namespace Platform::Simulated {

void AccessibilityAdapter::install() {
    if (!std::dynamic_pointer_cast<AccessibilityAdapter>(installed()))
        Platform::OwnProcessAccessibility::install(std::make_shared<AccessibilityAdapter>());
}

void AccessibilityAdapter::setIdentifier(QObject *control, const QString &identifier) {
    control->setProperty(IdentifierProperty, identifier.isEmpty() ? QVariant() : QVariant(identifier));
}

QString AccessibilityAdapter::identifier(const QObject *control) {
    return control->property(IdentifierProperty).toString();
}

void AccessibilityAdapter::setValue(QObject *control, const QVariant &value) {
    control->setProperty(ValueProperty, value);
}

QVariant AccessibilityAdapter::value(const QObject *control) {
    return control->property(ValueProperty);
}

void AccessibilityAdapter::setRole(QObject *control, const QString &role) {
    control->setProperty(RoleProperty, role.isEmpty() ? QVariant() : QVariant(role));
}

QString AccessibilityAdapter::role(const QObject *control) {
    return control->property(RoleProperty).toString();
}

bool AccessibilityAdapter::ignored(const QObject *control) {
    return control->property(IgnoredProperty).toBool();
}

Platform::AXElementRef AccessibilityAdapter::applicationElement(const DesktopElement &desktop) {
    return AccessibilityElement::application(::getpid(), desktop);
}

} // namespace Platform::Simulated
