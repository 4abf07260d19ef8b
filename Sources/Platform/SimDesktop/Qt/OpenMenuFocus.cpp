/*
 * Finds the element that has the focus while a popup is open. A QMenu tells its highlighted row
 * through its active action, while a drawn menu is searched for a child widget whose properties
 * mark it as a selected item. Either way the menu itself is the fallback.
 */
#include "Platform/SimDesktop/Qt/OpenMenuFocus.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace Platform::Simulated {

namespace {

namespace Property = Platform::AccessibilityProperties;

bool hasRole(const QWidget &w, const char *role) {
    return w.property(Property::role).toString() == QLatin1String(role);
}

} // namespace

Platform::AXElementRef focusInOpenMenu(const AccessibilityElement &from) {
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup)
        return nullptr;
    if (auto *menu = qobject_cast<QMenu *>(popup)) {
        QAction *active = menu->activeAction();
        // A hidden action or a separator is no row to land on, so the focus then stays on the
        // menu.
        return active && active->isVisible() && !active->isSeparator()
                   ? ElementKinds::menuItem(from, menu, active)
                   : ElementKinds::widget(from, menu);
    }
    QWidget *menu = AccessibilityReadings::drawnMenu(*popup);
    if (!menu)
        return nullptr;
    // Looks at direct children only, so a row nested in another container is not found; the first
    // selected one wins.
    for (auto *row : menu->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (hasRole(*row, Platform::AccessibilityRoles::menuItem) &&
            row->property(Property::selected).toBool())
            return ElementKinds::widget(from, row);
    return ElementKinds::widget(from, menu);
}

} // namespace Platform::Simulated
