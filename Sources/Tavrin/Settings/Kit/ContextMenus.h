#pragma once

#include <QPoint>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QWidget;

namespace Tavrin {

// Shift-F10 and the Menu key ask for the focused control's context menu, as the platform's
// keyboard does: a context menu event of the keyboard's reason, placed under the control, is sent
// to `control`. Answers whether `event` was such a key.
bool askForContextMenu(QWidget &control, const QKeyEvent &event);

// Where the context menu `event` asks for opens (global): under the control when the keyboard or a
// screen reader asked, at the pointer otherwise.
QPoint contextMenuPlace(const QWidget &control, const QContextMenuEvent &event);

// Opens a context menu made for one request at `at` (global) and deletes it once closed. It runs
// no modal loop of its own, so whatever asked for it (a click, a key, a screen reader) is answered
// at once; asked by the keyboard, its first item that can be chosen is highlighted.
void popUpContextMenu(QMenu &menu, QPoint at, bool byKeyboard);

} // namespace Tavrin
