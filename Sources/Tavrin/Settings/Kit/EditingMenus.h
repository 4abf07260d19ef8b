#pragma once

class QContextMenuEvent;
class QWidget;

namespace Tavrin {

// Opens the editing context menu of the text field `field` where `event` asks for it: the Edit
// menu's items in the settings' language, with the platform's shortcuts, those the field cannot do
// now disabled.
void popUpEditingMenu(QWidget &field, const QContextMenuEvent &event);

} // namespace Tavrin
