/*
 * Ties a checkable tool button to a section widget: the button's checked state is the only record
 * of being open, and its `toggled` signal sets both arrow and visibility. Clicks and choosing keys
 * meet in that signal.
 */
#include "Tavrin/Settings/Kit/DisclosureButton.h"
#include "Ombrisk/Widgets/ChoosingKeys.h"
#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"

#include <QKeyEvent>

namespace Tavrin {

DisclosureButton::DisclosureButton(const QString &title, QWidget &section, QWidget *parent)
    : QToolButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Read by the desktop's Accessibility bridge as the platform's disclosure triangle.
    setProperty(Platform::AccessibilityProperties::role,
                QString::fromLatin1(Platform::AccessibilityRoles::disclosureTriangle));
    setAutoRaise(true);
    setArrowType(Qt::RightArrow);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Hidden by hand, since the button starts unchecked and no `toggled` arrives to do it.
    section.setVisible(false);
    // With the section as context, the connection ends when the section is destroyed, so the
    // captured reference is not used afterwards.
    connect(this, &QToolButton::toggled, &section, [this, &section](bool open) {
        setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        section.setVisible(open);
    });
}

void DisclosureButton::keyPressEvent(QKeyEvent *event) {
    if (Ombrisk::ChoosingKeys::meaning(*event, *this, {}) == Ombrisk::ChoosingKeys::Meaning::choose) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace Tavrin
