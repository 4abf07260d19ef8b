#include "Ombrisk/Widgets/NativeEditingMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <array>

namespace Ombrisk {

namespace {

using EditingState = NativeEditingMenu::EditingState;

struct EditingItem {
    const char *title;
    const char *slot;
    QKeyCombination shortcut; // Qt's Control is the Command key
    bool (*doable)(const EditingState &);
};

const std::array<EditingItem, 6> editingItems{{
    {"撤销", "undo", Qt::CTRL | Qt::Key_Z, [](const EditingState &s) { return s.editable && s.canUndo; }},
    {"重做", "redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
     [](const EditingState &s) { return s.editable && s.canRedo; }},
    {"剪切", "cut", Qt::CTRL | Qt::Key_X, [](const EditingState &s) { return s.editable && s.hasSelection; }},
    {"复制", "copy", Qt::CTRL | Qt::Key_C, [](const EditingState &s) { return s.hasSelection; }},
    {"粘贴", "paste", Qt::CTRL | Qt::Key_V, [](const EditingState &s) { return s.editable; }},
    {"全选", "selectAll", Qt::CTRL | Qt::Key_A, [](const EditingState &s) { return s.hasText; }},
}};

template <class Editor> EditingState documentStateOf(const Editor &editor) {
    const QTextDocument &document = *editor.document();
    return {document.isUndoAvailable(), document.isRedoAvailable(), editor.textCursor().hasSelection(),
            !editor.isReadOnly(), !document.isEmpty()};
}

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
    // An item reads enabled only while the focus is on something it acts on and that can do it
    // now: over a push button the menu offers nothing, in an empty field only 粘贴. Told again as
    // the focus moves, and as the menu opens; an open menu has the keys without taking the focus
    // from the control it edits.
    const auto follow = [menu] {
        if (QApplication::activePopupWidget())
            return;
        for (std::size_t i = 0; i < editingItems.size(); ++i) {
            const QWidget *target = focusedTarget(editingItems[i].slot);
            menu->actions()[qsizetype(i)]->setEnabled(target && editingItems[i].doable(stateOf(*target)));
        }
    };
    QObject::connect(qApp, &QApplication::focusChanged, menu, follow);
    QObject::connect(menu, &QMenu::aboutToShow, menu, follow);
    follow();
    mainMenu.addMenu(menu);
    return menu;
}

NativeEditingMenu::EditingState NativeEditingMenu::stateOf(const QWidget &widget) {
    if (const auto *field = dynamic_cast<const Field *>(&widget))
        return field->editingState();
    if (const auto *line = qobject_cast<const QLineEdit *>(&widget))
        return {line->isUndoAvailable(), line->isRedoAvailable(), line->hasSelectedText(),
                !line->isReadOnly(), !line->text().isEmpty()};
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&widget))
        return documentStateOf(*plain);
    if (const auto *rich = qobject_cast<const QTextEdit *>(&widget))
        return documentStateOf(*rich);
    return {true, true, true, true, true};
}

QMenu *NativeEditingMenu::contextMenu(QWidget &target, const MenuTranslation &translate) {
    const EditingState state = stateOf(target);
    auto *menu = new QMenu(&target);
    const auto add = [&](const EditingItem &item) {
        QAction *action = menu->addAction(translate(QString::fromUtf8(item.title)));
        action->setShortcut(item.shortcut);
        action->setEnabled(item.doable(state));
        const char *slot = item.slot;
        QObject::connect(action, &QAction::triggered, &target,
                         [&target, slot] { QMetaObject::invokeMethod(&target, slot); });
    };
    const auto &[undo, redo, cut, copy, paste, selectAll] = editingItems;
    add(undo);
    add(redo);
    menu->addSeparator();
    add(cut);
    add(copy);
    add(paste);
    // The widgets have no slot for it by one name: what the Delete key does over a selection.
    QAction *remove = menu->addAction(translate(QStringLiteral("删除")));
    remove->setEnabled(cut.doable(state));
    QObject::connect(remove, &QAction::triggered, &target, [&target] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &press);
    });
    menu->addSeparator();
    add(selectAll);
    return menu;
}

bool NativeEditingMenu::sendToFocusedWidget(const char *slot) {
    QWidget *target = focusedTarget(slot);
    return target && QMetaObject::invokeMethod(target, slot);
}

} // namespace Ombrisk
