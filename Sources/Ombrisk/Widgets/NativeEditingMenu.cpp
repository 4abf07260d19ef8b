#include "Ombrisk/Widgets/NativeEditingMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

#include <array>

namespace Ombrisk {

namespace {

struct EditingItem {
    const char *title;
    const char *slot;
    QKeyCombination shortcut; // Qt's Control is the Command key
};

const std::array<EditingItem, 6> editingItems{{
    {"撤销", "undo", Qt::CTRL | Qt::Key_Z},
    {"重做", "redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {"剪切", "cut", Qt::CTRL | Qt::Key_X},
    {"复制", "copy", Qt::CTRL | Qt::Key_C},
    {"粘贴", "paste", Qt::CTRL | Qt::Key_V},
    {"全选", "selectAll", Qt::CTRL | Qt::Key_A},
}};

// The focused widget, or the nearest of its ancestors, that has `slot`; null when none has.
QWidget *focusedTarget(const char *slot) {
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return widget;
    return nullptr;
}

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
    // An item reads enabled only while the focus is on something it acts on: over a push button
    // the menu offers nothing. Told again as the focus moves, and as the menu opens; an open menu
    // has the keys without taking the focus from the control it edits.
    const auto follow = [menu] {
        if (QApplication::activePopupWidget())
            return;
        for (std::size_t i = 0; i < editingItems.size(); ++i)
            menu->actions()[qsizetype(i)]->setEnabled(focusedTarget(editingItems[i].slot) != nullptr);
    };
    QObject::connect(qApp, &QApplication::focusChanged, menu, follow);
    QObject::connect(menu, &QMenu::aboutToShow, menu, follow);
    follow();
    mainMenu.addMenu(menu);
    return menu;
}

QMenu *NativeEditingMenu::contextMenu(QWidget &target, const EditingState &state,
                                      const MenuTranslation &translate) {
    auto *menu = new QMenu(&target);
    const auto add = [&](const EditingItem &item, bool enabled) {
        QAction *action = menu->addAction(translate(QString::fromUtf8(item.title)));
        action->setShortcut(item.shortcut);
        action->setEnabled(enabled);
        const char *slot = item.slot;
        QObject::connect(action, &QAction::triggered, &target,
                         [&target, slot] { QMetaObject::invokeMethod(&target, slot); });
    };
    const auto &[undo, redo, cut, copy, paste, selectAll] = editingItems;
    const bool editable = state.editable;
    add(undo, editable && state.canUndo);
    add(redo, editable && state.canRedo);
    menu->addSeparator();
    add(cut, editable && state.hasSelection);
    add(copy, state.hasSelection);
    add(paste, editable);
    // The widgets have no slot for it by one name: what the Delete key does over a selection.
    QAction *remove = menu->addAction(translate(QStringLiteral("删除")));
    remove->setEnabled(editable && state.hasSelection);
    QObject::connect(remove, &QAction::triggered, &target, [&target] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &press);
    });
    menu->addSeparator();
    add(selectAll, state.hasText);
    return menu;
}

bool NativeEditingMenu::sendToFocusedWidget(const char *slot) {
    QWidget *target = focusedTarget(slot);
    return target && QMetaObject::invokeMethod(target, slot);
}

} // namespace Ombrisk
