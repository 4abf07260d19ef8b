#include "Tavrin/Settings/Kit/DisclosureButton.h"
#include "Platform/AccessibilityProperties.h"

#include <QKeyEvent>

namespace Tavrin {

DisclosureButton::DisclosureButton(const QString &title, QWidget &section, QWidget *parent)
    : QToolButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Read by the desktop's Accessibility bridge as the platform's disclosure triangle.
    setProperty(Platform::AccessibilityProperties::role, QStringLiteral("AXDisclosureTriangle"));
    setAutoRaise(true);
    setArrowType(Qt::RightArrow);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section.setVisible(false);
    connect(this, &QToolButton::toggled, &section, [this, &section](bool open) {
        setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        section.setVisible(open);
    });
}

void DisclosureButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace Tavrin
