#include "Ombrisk/Widgets/NativeEditingMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

namespace Ombrisk {

namespace {

struct EditingItem {
    const char *title;
    const char *slot;
    QKeyCombination shortcut; // Qt's Control is the Command key
};

const EditingItem editingItems[] = {
    {"撤销", "undo", Qt::CTRL | Qt::Key_Z},  {"重做", "redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {"剪切", "cut", Qt::CTRL | Qt::Key_X},   {"复制", "copy", Qt::CTRL | Qt::Key_C},
    {"粘贴", "paste", Qt::CTRL | Qt::Key_V}, {"全选", "selectAll", Qt::CTRL | Qt::Key_A},
};

} // namespace

QMenu *NativeEditingMenu::install(QMenu &mainMenu, const MenuTranslation &translate) {
    auto *menu = new QMenu(translate(QStringLiteral("编辑")), &mainMenu);
    for (const auto &item : editingItems) {
        auto *action = menu->addAction(translate(QString::fromUtf8(item.title)));
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::ApplicationShortcut);
        const char *slot = item.slot;
        QObject::connect(action, &QAction::triggered, [slot] { sendToFocusedWidget(slot); });
    }
    mainMenu.addMenu(menu);
    return menu;
}

QMenu *NativeEditingMenu::contextMenu(QWidget &target, const MenuTranslation &translate) {
    auto *menu = new QMenu(&target);
    for (const auto &item : editingItems) {
        const char *slot = item.slot;
        QObject::connect(menu->addAction(translate(QString::fromUtf8(item.title))), &QAction::triggered,
                         &target, [&target, slot] { QMetaObject::invokeMethod(&target, slot); });
    }
    return menu;
}

bool NativeEditingMenu::sendToFocusedWidget(const char *slot) {
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return QMetaObject::invokeMethod(widget, slot);
    return false;
}

} // namespace Ombrisk
