#pragma once

#include "Platform/AXElement.h"

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QString>

#include <string>

class QAbstractItemView;
class QComboBox;
class QMenu;
class QModelIndex;
class QWidget;

// What the kinds of our own elements read alike: texts, frames, marks, and which widgets are the
// lists and pop-up lists whose rows are elements of their own.
namespace Platform::Simulated::AccessibilityReadings {

// A text, or −25212 where it is empty.
Platform::AXError text(const QString &s, Platform::AXValue &value);
Platform::AXValue pointOf(QPoint p);
// AXPosition and AXSize of a widget in global points; unsupported for any other name.
Platform::AXError frameOf(const QWidget &w, const std::string &name, Platform::AXValue &value);
// AXPosition and AXSize of a row where the view draws it; unsupported for any other name.
Platform::AXError rowFrameOf(const QAbstractItemView &view, const QModelIndex &row, const std::string &name,
                             Platform::AXValue &value);
// An open menu's title: its own, else the title of the button it drops from (a pull-down's), so
// a screen reader names the menu it enters.
QString menuTitle(const QMenu &menu);
// A check mark for a marked menu item, as the platform's menus draw one.
Platform::AXError markOf(bool marked, Platform::AXValue &value);

bool isSheet(const QWidget *w);
// The combo box whose pop-up list `view` is.
QComboBox *comboOfList(const QWidget *view);
// The combo box whose pop-up list `window` holds: the toolkit's window around the list's view.
QComboBox *comboOfListWindow(const QWidget *window);
// The menu a window holds open: a menu is its own window, a pop-up list's window holds its list,
// and a drawn menu's window a widget of the menu role. Null for any other window.
QWidget *menuOfWindow(QWidget *window);
// The widget an element of `w` stands for: an open menu's window and the menu it holds (a pop-up
// list's view, a drawn menu) are one element, the window, read as the menu holding its items, as
// the platform's menus read.
QWidget *menuStandsFor(QWidget *w);
// The title of a menu `menuOfWindow` found: a menu's own (`menuTitle`), else the name the program
// gave the list (else its combo box's) or the drawn menu.
QString titleOfMenu(const QWidget &menu);
// A drawn menu's widget (of the menu role, shown) inside `popup`; null when none.
QWidget *drawnMenu(QWidget &popup);
// An item view the program gave the list role lists its rows (of its first column) to
// Accessibility, as the platform's own lists do.
QAbstractItemView *rowList(QWidget *w);

// A screen reader's press leaves the keyboard focus where a key press needs it: on the pressed
// control (a row's list), when keys or a click can give it the focus (a segment that is not its
// group's Tab stop takes it from a click, then is the stop). So what the press opens (a menu, a panel, a
// sheet, an alert) gives the focus back to it once it closes, as after keys, and a key pressed next
// goes where it would after keys; the focus went back to wherever the window had put it (its first
// row). The window's keyboard mode, and so whether its ring shows, stays as it was.
void focusForPress(QWidget &pressed);

// A press's or a menu request's effect runs on the GUI thread's next turn, once the caller has its
// answer: what it opens (a menu, a dialog) may run a loop of its own that would hold the answer back
// until it closes. Dropped if `context` is gone by then.
template <class Effect> Platform::AXError later(QObject *context, Effect effect) {
    QMetaObject::invokeMethod(context, std::move(effect), Qt::QueuedConnection);
    return Platform::AXError::success;
}

} // namespace Platform::Simulated::AccessibilityReadings
