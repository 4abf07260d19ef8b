#include "Platform/SimDesktop/Qt/ListRowElement.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/PersonsAct.h"

#include <QAbstractItemView>

#include <algorithm>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Readings = AccessibilityReadings;

namespace {

// Rows read on either side of those on screen: a short list reads whole, and a screen reader reads a
// little ahead of the scrolling.
constexpr int rowsAround = 50;

} // namespace

AXElementRef ElementKinds::listRow(const AccessibilityElement &from, QAbstractItemView *view, int row) {
    return madeFrom<ListRowElement>(from, view, row);
}

// What a list shows decides what it answers: a folder of a hundred thousand items answers about
// a hundred rows, found where the view draws them, never by going through the others.
std::vector<AXElementRef> ElementKinds::listRows(const AccessibilityElement &from, QAbstractItemView *view) {
    const int count = view->model()->rowCount(view->rootIndex());
    const QRect shown = view->viewport()->rect();
    const int top = view->indexAt(shown.topLeft()).row();
    const int bottom = view->indexAt(shown.bottomLeft()).row();
    const int first = std::max(0, (top < 0 ? 0 : top) - rowsAround);
    const int last = std::min(count - 1, (bottom < 0 ? count - 1 : bottom) + rowsAround);
    std::vector<AXElementRef> rows;
    for (int row = first; row <= last; ++row)
        rows.push_back(listRow(from, view, row));
    return rows;
}

ListRowElement::ListRowElement(pid_t pid, DesktopElement desktop, QAbstractItemView *view, int row)
    : ItemRowElement(pid, std::move(desktop), view, row) {}

QAbstractItemView *ListRowElement::view() const {
    return Readings::rowList(widget());
}

QModelIndex ListRowElement::index() const {
    const QAbstractItemView *list = widget() ? view() : nullptr;
    if (!list || !list->model())
        return {};
    return list->model()->index(row(), 0, list->rootIndex());
}

AXElementRef ListRowElement::parent() {
    return ElementKinds::widget(*this, widget());
}

AXError ListRowElement::copyHere(const std::string &name, AXValue &value) {
    const QModelIndex row = index();
    if (name == "AXRole")
        return Readings::text(QString::fromLatin1(Platform::AccessibilityRoles::row), value);
    if (name == "AXTitle")
        return Readings::text(row.data(Qt::DisplayRole).toString(), value);
    // What the item is, read after its name ("文件夹"), where the list says it; else the name again.
    if (name == "AXDescription") {
        const QString described = row.data(Qt::AccessibleDescriptionRole).toString();
        return Readings::text(described.isEmpty() ? row.data(Qt::DisplayRole).toString() : described, value);
    }
    if (name == "AXEnabled") {
        value = row.flags().testFlag(Qt::ItemIsEnabled) && view()->isEnabled();
        return AXError::success;
    }
    if (name == "AXSelected") {
        value = view()->selectionModel()->isRowSelected(row.row(), row.parent());
        return AXError::success;
    }
    if (name == "AXIdentifier" || name == "AXValue")
        return AXError::noValue;
    return Readings::rowFrameOf(*view(), row, name, value);
}

// A row is chosen by the person asking, as a click chooses it; a list that takes no click (a panel's
// under its question) takes no press either.
AXError ListRowElement::select(bool on) {
    QAbstractItemView *list = view();
    const QModelIndex row = index();
    if (!list->isVisible() || !list->isEnabled() || !row.flags().testFlag(Qt::ItemIsSelectable))
        return AXError::cannotComplete;
    const PersonsAct act;
    if (on)
        list->setCurrentIndex(row);
    list->selectionModel()->select(
        row, (on ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect) |
                 QItemSelectionModel::Rows);
    return AXError::success;
}

AXError ListRowElement::setHere(const std::string &name, const AXValue &value) {
    if (name != "AXSelected")
        return AXError::attributeUnsupported;
    const bool *on = std::get_if<bool>(&value);
    return on ? select(*on) : AXError::illegalArgument;
}

AXError ListRowElement::performHere(const std::string &action) {
    if (action != "AXPress")
        return AXError::actionUnsupported;
    const AXError selected = select(true);
    if (selected == AXError::success)
        Readings::focusForPress(*view());
    return selected;
}

} // namespace Platform::Simulated
