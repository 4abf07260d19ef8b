#pragma once

#include "Platform/OwnProcessAccessibility.h"

#include <QString>
#include <QVariant>

class QObject;

namespace Platform::Simulated {

// The in-process Accessibility adapter: answers this process's own application element from its
// widgets (see AccessibilityElement), and the bridge helpers that give controls what the toolkit
// has no place for — an identifier the checks search by, a value where a control shows one that
// Qt's accessibility does not report (a pop-up's choice, a slider's shown value), and a role where
// a drawn control stands for one the toolkit has no class for (a menu row, a pop-up button). The
// widgets of libraries that do not link the bridge set the same properties
// (Platform/AccessibilityProperties.h).
class AccessibilityAdapter : public Platform::OwnProcessAccessibility {
public:
    // Makes the adapter this process's provider (`usePlatform` does it before the plugin starts; the
    // in-process tests over another platform call it themselves). Idempotent.
    static void install();

    // A widget's or menu action's "AXIdentifier" (empty clears it).
    static void setIdentifier(QObject *control, const QString &identifier);
    static QString identifier(const QObject *control);
    // A widget's "AXValue" in place of what Qt's accessibility reports (invalid clears it); a
    // number reads as a number, anything else as text.
    static void setValue(QObject *control, const QVariant &value);
    static QVariant value(const QObject *control);
    // A widget's "AXRole" in place of the one its class gives ("AXMenuItem"; empty clears it).
    static void setRole(QObject *control, const QString &role);
    static QString role(const QObject *control);

    // A widget that only decorates another (a focus ring laid over a control) is no element: a
    // screen reader would announce an empty group wherever the focus stands.
    static bool ignored(const QObject *control);

    Platform::AXElementRef applicationElement(const DesktopElement &desktop) override;
};

} // namespace Platform::Simulated
