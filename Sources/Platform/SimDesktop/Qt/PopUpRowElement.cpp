/*
 * Answers Accessibility reads and presses for one row of a combo box's list. A reading starts from
 * the list view held as the element's widget, goes from there to the combo box and on to the row's
 * model index, whose flags decide between a menu item and a heading. A press checks the same index
 * before it hands over the choice to be made on the list.
 */
#include "Platform/SimDesktop/Qt/PopUpRowElement.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Role = Platform::AccessibilityRoles;
namespace Readings = AccessibilityReadings;

namespace {

// An invalid index has no flags either, so a row whose list or combo box is gone also counts as a
// title; performHere relies on this to return before it uses the list.
bool isSectionTitle(const QModelIndex &row) {
    return row.flags() == Qt::NoItemFlags;
}

} // namespace

AXElementRef ElementKinds::popUpRow(const AccessibilityElement &from, QAbstractItemView *view, int row) {
    return madeFrom<PopUpRowElement>(from, view, row);
}

PopUpRowElement::PopUpRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row)
    : ItemRowElement(pid, std::move(desktop), view, row) {}

QAbstractItemView *PopUpRowElement::view() const {
    return qobject_cast<QAbstractItemView *>(widget());
}

QComboBox *PopUpRowElement::combo() const {
    QAbstractItemView *list = view();
    return list ? Readings::comboOfList(list) : nullptr;
}

QModelIndex PopUpRowElement::index() const {
    QComboBox *box = combo();
    return box ? box->model()->index(row(), box->modelColumn(), box->rootModelIndex()) : QModelIndex();
}

AXElementRef PopUpRowElement::parent() {
    return ElementKinds::widget(*this, widget());
}

AXError PopUpRowElement::copyHere(const std::string &name, AXValue &value) {
    const QModelIndex row = index();
    const bool sectionTitle = isSectionTitle(row);
    // Qualified because the local `row`, a model index, hides the inherited row() here.
    const bool chosen = ItemRowElement::row() == combo()->currentIndex();
    if (name == "AXRole")
        return Readings::text(QString::fromLatin1(sectionTitle ? Role::heading : Role::menuItem), value);
    if (name == "AXTitle")
        return Readings::text(row.data(Qt::DisplayRole).toString(), value);
    if (name == "AXIdentifier")
        return AXError::noValue;
    if (name == "AXValue" && !sectionTitle) {
        value = chosen ? 1.0 : 0.0;
        return AXError::success;
    }
    if (name == "AXMenuItemMarkChar" && !sectionTitle)
        return Readings::markOf(chosen, value);
    if (name == "AXSelected") {
        // The highlight, not the choice: moving through the open list with the arrow keys changes
        // this while the combo box's current index can stay.
        value = view()->currentIndex() == row;
        return AXError::success;
    }
    if (name == "AXEnabled") {
        value = row.flags().testFlag(Qt::ItemIsEnabled);
        return AXError::success;
    }
    // Reached by a section title alone, since an item returned its value above.
    if (name == "AXValue")
        return AXError::noValue;
    return Readings::rowFrameOf(*view(), row, name, value);
}

// A row is chosen as the keyboard chooses it: highlighted, then Return, which the list's own
// handling makes the combo box's choice (its `activated`, as a click's) and closes the list.
AXError PopUpRowElement::performHere(const std::string &action) {
    if (action != "AXPress")
        return AXError::actionUnsupported;
    const QModelIndex row = index();
    if (isSectionTitle(row))
        return AXError::actionUnsupported;
    QAbstractItemView *list = view();
    if (!row.flags().testFlag(Qt::ItemIsEnabled) || !row.flags().testFlag(Qt::ItemIsSelectable) ||
        !list->isVisible())
        return AXError::cannotComplete;
    // The row is held as a persistent index, which follows it when the model changes and turns
    // invalid when it is removed.
    return Readings::later(list, [list, row = QPersistentModelIndex(row)] {
        if (!row.isValid())
            return;
        list->setCurrentIndex(row);
        QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &choose);
    });
}

} // namespace Platform::Simulated
