/*
 * Turns a keyboard request into an ordinary context menu event, so a control needs only one
 * handler for mouse and keys. That handler can get the opening point from `contextMenuPlace` and
 * pass its menu to `popUpContextMenu`.
 */
#include "Tavrin/Settings/Kit/ContextMenus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace Tavrin {

bool askForContextMenu(QWidget &control, const QKeyEvent &event) {
    // Shift must be the only modifier with F10, so Ctrl+Shift+F10 is left alone; the Menu key
    // counts under any modifiers.
    const bool menuKey =
        event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
    if (!menuKey)
        return false;
    const QPoint under(0, control.height());
    QContextMenuEvent ask(QContextMenuEvent::Keyboard, under, control.mapToGlobal(under), event.modifiers());
    QCoreApplication::sendEvent(&control, &ask);
    return true;
}

QPoint contextMenuPlace(const QWidget &control, const QContextMenuEvent &event) {
    return event.reason() == QContextMenuEvent::Keyboard ? control.mapToGlobal(QPoint(0, control.height()))
                                                         : event.globalPos();
}

// The menu must be allocated with `new`, because closing it deletes it.
void popUpContextMenu(QMenu &menu, QPoint at, bool byKeyboard) {
    menu.setAttribute(Qt::WA_DeleteOnClose);
    menu.popup(at);
    if (!byKeyboard)
        return;
    // The first item that can be chosen: an editing menu's 撤销 is often disabled.
    const auto actions = menu.actions();
    const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction *a) {
        return a->isVisible() && a->isEnabled() && !a->isSeparator();
    });
    // With every item disabled or hidden, nothing is highlighted.
    if (first != actions.end())
        menu.setActiveAction(*first);
}

} // namespace Tavrin
