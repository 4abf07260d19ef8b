#pragma once

#include "Platform/OwnProcessAccessibility.h"

#include <QString>
#include <QVariant>

class QObject;

namespace Platform::Simulated {

// The in-process Accessibility adapter: answers this process's own application element from its
// widgets (see AccessibilityElement), and the bridge helpers that give controls what the toolkit
// has no place for — an identifier the checks search by, and a value where a control shows one
// that Qt's accessibility does not report (a recorder's title).
class AccessibilityAdapter : public Platform::OwnProcessAccessibility {
public:
    // Makes the adapter this process's provider (`usePlatform` does it before the plugin starts; the
    // in-process tests over another platform call it themselves). Idempotent.
    static void install();

    // A widget's or menu action's "AXIdentifier" (empty clears it).
    static void setIdentifier(QObject *control, const QString &identifier);
    static QString identifier(const QObject *control);
    // A widget's "AXValue" in place of what Qt's accessibility reports (invalid clears it).
    static void setValue(QObject *control, const QVariant &value);
    static QVariant value(const QObject *control);

    Platform::AXElementRef applicationElement(const DesktopElement &desktop) override;

    static constexpr const char *IdentifierProperty = "accessibilityIdentifier";
    static constexpr const char *ValueProperty = "accessibilityValue";
};

} // namespace Platform::Simulated
