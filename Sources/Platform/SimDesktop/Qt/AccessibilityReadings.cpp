/*
 * Reads texts, frames and menu titles from widgets, and works out which widget stands for a menu
 * or a list. The menu functions build on each other: menuOfWindow() finds what an open window
 * holds, menuStandsFor() uses it to merge the menu with its window, and titleOfMenu() names the
 * result. They keep no state and read live widgets, so they belong on the GUI thread.
 */
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QWidget>

namespace Platform::Simulated::AccessibilityReadings {

using Platform::AXError;
using Platform::AXValue;

AXError text(const QString &s, AXValue &value) {
    if (s.isEmpty())
        return AXError::noValue;
    value = s.toStdString();
    return AXError::success;
}

AXValue pointOf(QPoint p) {
    return SystemValues::Point{double(p.x()), double(p.y())};
}

AXError frameOf(const QWidget &w, const std::string &name, AXValue &value) {
    if (name == "AXPosition")
        value = pointOf(w.mapToGlobal(QPoint(0, 0)));
    else if (name == "AXSize")
        value = Platform::Size{double(w.width()), double(w.height())};
    else
        return AXError::attributeUnsupported;
    return AXError::success;
}

AXError rowFrameOf(const QAbstractItemView &view, const QModelIndex &row, const std::string &name,
                   AXValue &value) {
    // visualRect() is relative to the viewport, so the viewport does the mapping; the view's own
    // origin would be off by its frame and any header.
    const QRect frame = view.visualRect(row);
    if (name == "AXPosition")
        value = pointOf(view.viewport()->mapToGlobal(frame.topLeft()));
    else if (name == "AXSize")
        value = Platform::Size{double(frame.width()), double(frame.height())};
    else
        return AXError::attributeUnsupported;
    return AXError::success;
}

QString menuTitle(const QMenu &menu) {
    QString title = menu.title();
    if (title.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(menu.parentWidget()))
            title = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
    // Drops the mnemonic marks, so "&File" reads as "File".
    return title.remove(QLatin1Char('&'));
}

AXError markOf(bool marked, AXValue &value) {
    return marked ? text(QStringLiteral("✓"), value) : AXError::noValue;
}

bool isSheet(const QWidget *w) {
    return w->isWindow() && w->windowType() == Qt::Sheet && w->parentWidget();
}

QComboBox *comboOfList(const QWidget *view) {
    const QWidget *around = view->window();
    auto *combo = around != view ? qobject_cast<QComboBox *>(around->parentWidget()) : nullptr;
    // The pop-up window can hold other widgets besides the list, so the combo box has to confirm
    // that this is its view.
    return combo && combo->view() == view ? combo : nullptr;
}

QComboBox *comboOfListWindow(const QWidget *window) {
    auto *combo = qobject_cast<QComboBox *>(window->parentWidget());
    return window->isWindow() && combo && combo->view()->window() == window ? combo : nullptr;
}

QWidget *drawnMenu(QWidget &popup) {
    // Searches at every depth; a hidden widget of the menu role is passed over.
    for (auto *inside : popup.findChildren<QWidget *>())
        if (inside->isVisible() && inside->property(Platform::AccessibilityProperties::role).toString() ==
                                       QLatin1String(Platform::AccessibilityRoles::menu))
            return inside;
    return nullptr;
}

QWidget *menuOfWindow(QWidget *window) {
    if (!window->isWindow())
        return nullptr;
    // Tested before the window type, since a QMenu is a pop-up window too and would otherwise be
    // searched for a drawn menu inside it.
    if (qobject_cast<QMenu *>(window))
        return window;
    if (QComboBox *combo = comboOfListWindow(window))
        return combo->view();
    return window->windowType() == Qt::Popup ? drawnMenu(*window) : nullptr;
}

QWidget *menuStandsFor(QWidget *w) {
    QWidget *window = w->window();
    // A QMenu is its own window and so stands for itself; only a menu inside another window gives
    // way to that window.
    return window != w && menuOfWindow(window) == w ? window : w;
}

QString titleOfMenu(const QWidget &menu) {
    if (const auto *open = qobject_cast<const QMenu *>(&menu))
        return menuTitle(*open);
    // A pop-up list is named by its combo box, as a menu by the button it drops from.
    if (const QComboBox *combo = comboOfList(&menu); combo && menu.accessibleName().isEmpty())
        return combo->accessibleName();
    return menu.accessibleName();
}

QAbstractItemView *rowList(QWidget *w) {
    auto *view = qobject_cast<QAbstractItemView *>(w);
    // A combo box's list is left out even with the list role, because menuOfWindow() already
    // treats it as a menu.
    return view && !comboOfList(view) &&
                   view->property(Platform::AccessibilityProperties::role).toString() ==
                       QLatin1String(Platform::AccessibilityRoles::list)
               ? view
               : nullptr;
}

void focusForPress(QWidget &pressed) {
    // A control with neither Tab nor click focus leaves the focus where it is, and one that
    // already has it is not given it again.
    if ((pressed.focusPolicy() & (Qt::TabFocus | Qt::ClickFocus)) && !pressed.hasFocus())
        pressed.setFocus(Qt::OtherFocusReason);
}

} // namespace Platform::Simulated::AccessibilityReadings
