#include "Tavrin/Settings/Kit/EditingMenus.h"

#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>

namespace Tavrin {

void popUpEditingMenu(QWidget &field, const Ombrisk::NativeEditingMenu::EditingState &state,
                      const QContextMenuEvent &event) {
    QMenu *menu = Ombrisk::NativeEditingMenu::contextMenu(
        field, state, [](const QString &title) { return SettingsStyle::text(title.toStdString()); });
    popUpContextMenu(*menu, contextMenuPlace(field, event), event.reason() == QContextMenuEvent::Keyboard);
}

Ombrisk::NativeEditingMenu::EditingState editingStateOf(const QPlainTextEdit &field) {
    const QTextDocument &document = *field.document();
    return {document.isUndoAvailable(), document.isRedoAvailable(), field.textCursor().hasSelection(),
            !field.isReadOnly(), !document.isEmpty()};
}

} // namespace Tavrin
