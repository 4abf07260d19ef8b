/*
 * Builds a menu with a close action and a hidden separator that marks where the window list
 * begins. Each time the menu is about to show, everything after the separator is deleted and
 * rebuilt from the current top-level windows, so the separator must stay the last fixed entry.
 */
#include "Ombrisk/Widgets/NativeWindowMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace Ombrisk {

namespace {

// Lists the application's visible titled windows after the menu's own items, the active one
// checked; choosing one brings it forward.
void listWindows(QMenu &menu, QAction &listStart) {
    // This is a copy of the list, so deleting actions, which also takes them out of the menu, does
    // not disturb the loop. With close, separator, A and B, the loop starts at index 2 and deletes
    // A and B.
    const auto items = menu.actions();
    for (auto index = items.indexOf(&listStart) + 1; index < items.size(); ++index)
        delete items[index];
    listStart.setVisible(false);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty() || window->windowType() == Qt::Popup)
            continue;
        // The separator shows only once a window qualifies, so an empty list leaves no stray line.
        listStart.setVisible(true);
        auto *item = menu.addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window == QApplication::activeWindow());
        // The window may be destroyed while its entry still exists; the guarded pointer then reads
        // null and the choice does nothing.
        QPointer<QWidget> target(window);
        QObject::connect(item, &QAction::triggered, [target] {
            if (!target)
                return;
            target->raise();
            target->activateWindow();
        });
    }
}

} // namespace

QMenu *NativeWindowMenu::install(QMenu &mainMenu, const MenuTranslation &translate) {
    auto *menu = new QMenu(translate(QStringLiteral("窗口")), &mainMenu);
    auto *close = menu->addAction(translate(QStringLiteral("关闭窗口")));
    close->setShortcut(Qt::CTRL | Qt::Key_W);
    close->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(close, &QAction::triggered, [] {
        if (auto *window = QApplication::activeWindow())
            window->close();
    });
    auto *listStart = menu->addSeparator();
    listStart->setVisible(false);
    QObject::connect(menu, &QMenu::aboutToShow, [menu, listStart] { listWindows(*menu, *listStart); });
    mainMenu.addMenu(menu);
    return menu;
}

} // namespace Ombrisk
