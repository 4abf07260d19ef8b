/*
 * Builds a field's editing menu with translated titles and opens it through the shared context
 * menu helpers.
 */
#include "Tavrin/Settings/Kit/EditingMenus.h"

#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace Tavrin {

void popUpEditingMenu(QWidget &field, const QContextMenuEvent &event) {
    QMenu *menu = Ombrisk::NativeEditingMenu::contextMenu(
        field, [](const QString &title) { return SettingsStyle::text(title.toStdString()); });
    // The menu is handed over here: it deletes itself on closing, so no pointer is kept.
    popUpContextMenu(*menu, contextMenuPlace(field, event), event.reason() == QContextMenuEvent::Keyboard);
}

} // namespace Tavrin
