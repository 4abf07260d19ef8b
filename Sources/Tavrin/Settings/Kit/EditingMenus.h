#pragma once

#include "Ombrisk/Widgets/NativeEditingMenu.h"

class QContextMenuEvent;
class QPlainTextEdit;
class QWidget;

namespace Tavrin {

// Opens the editing context menu of the text field `field` where `event` asks for it: the Edit
// menu's items in the settings' language, with the platform's shortcuts, those the field cannot do
// now disabled.
void popUpEditingMenu(QWidget &field, const Ombrisk::NativeEditingMenu::EditingState &state,
                      const QContextMenuEvent &event);
// What a multi-line field can do now.
Ombrisk::NativeEditingMenu::EditingState editingStateOf(const QPlainTextEdit &field);

} // namespace Tavrin
