#include "Tavrin/Settings/Kit/ContextMenus.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace Tavrin {

bool askForContextMenu(QWidget &control, const QKeyEvent &event) {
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

void popUpContextMenu(QMenu &menu, QPoint at, bool byKeyboard) {
    menu.setAttribute(Qt::WA_DeleteOnClose);
    menu.popup(at);
    if (byKeyboard && !menu.actions().isEmpty())
        menu.setActiveAction(menu.actions().front());
}

} // namespace Tavrin
