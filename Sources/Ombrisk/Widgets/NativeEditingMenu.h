#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace Ombrisk {

// Translates a source title (Simplified Chinese) into the language the caller shows.
using MenuTranslation = std::function<QString(const QString &)>;

// The standard Edit menu: undo, redo, cut, copy, paste and select all with their Command
// shortcuts. Each item goes to the focused widget, or the nearest of its ancestors, that has the
// slot of that name (Qt's text widgets all do), as an action sent to the first responder would;
// where none has it (the focus on a button, or nowhere), or where that field cannot do it now (undo
// with nothing to undo, copy with nothing selected), the item is disabled, as in its context menu.
class NativeEditingMenu {
public:
    // Appends the menu to `mainMenu` (whose submenus are the menu bar's titles) and answers it; the
    // caller adds its actions to a window for the shortcuts to work there.
    static QMenu *install(QMenu &mainMenu, const MenuTranslation &translate);
    // What a text widget can do now.
    struct EditingState {
        bool canUndo = false;
        bool canRedo = false;
        bool hasSelection = false;
        bool editable = true;
        bool hasText = false;
    };
    // A text widget that keeps more than the toolkit's widget it is made of (a history of its own,
    // a whole text of which it lays out a piece) tells what it can do itself.
    class Field {
    public:
        virtual ~Field() = default;
        virtual EditingState editingState() const = 0;
    };
    // What `widget` can do now: a `Field` says so, the toolkit's text widgets are read; any other
    // widget that has the items' slots is taken to do them all.
    static EditingState stateOf(const QWidget &widget);
    // The context menu of one text widget: the Edit menu's items with their shortcuts and 删除,
    // in the platform's groups, each calling its slot on `target` (which must have them all, as
    // Qt's text widgets do; 删除 is a Delete key sent to it), those it cannot do now disabled; owned
    // by the caller.
    static QMenu *contextMenu(QWidget &target, const MenuTranslation &translate);
    // Calls `slot` (a name such as "copy") on the focused widget or the nearest ancestor that has
    // it; false when none has.
    static bool sendToFocusedWidget(const char *slot);
};

} // namespace Ombrisk
