#include "Ombrisk/Widgets/NativeWindowMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace Ombrisk {

QMenu *NativeWindowMenu::install(QMenu &mainMenu, const MenuTranslation &translate) {
    auto *menu = new QMenu(translate(QStringLiteral("窗口")), &mainMenu);
    auto *close = menu->addAction(translate(QStringLiteral("关闭窗口")));
    close->setShortcut(Qt::CTRL | Qt::Key_W);
    close->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(close, &QAction::triggered, [] {
        if (auto *window = QApplication::activeWindow())
            window->close();
    });
    mainMenu.addMenu(menu);
    return menu;
}

} // namespace Ombrisk
