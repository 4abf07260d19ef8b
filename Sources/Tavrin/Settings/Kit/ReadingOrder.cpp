#include "Tavrin/Settings/Kit/ReadingOrder.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace Tavrin {

namespace {

bool isStop(const QWidget &widget) {
    return (widget.focusPolicy() & Qt::TabFocus) && !widget.focusProxy();
}

// The widgets a layout holds, in the order they stand: a grid's by row, then column.
void laidOut(QLayout &layout, std::vector<QWidget *> &widgets) {
    std::vector<std::tuple<int, int, QLayoutItem *>> items;
    auto *grid = qobject_cast<QGridLayout *>(&layout);
    for (int i = 0; i < layout.count(); ++i) {
        int row = 0, column = i, rowSpan = 0, columnSpan = 0;
        if (grid)
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        items.emplace_back(row, column, layout.itemAt(i));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (const auto &[row, column, item] : items) {
        if (QWidget *widget = item->widget())
            widgets.push_back(widget);
        else if (QLayout *inner = item->layout())
            laidOut(*inner, widgets);
    }
}

// `widget`'s own children in reading order: those of its layout as they stand, then the others
// (a scroll area's viewport, an overlay) in the order they were made. Windows of their own (a
// sheet over the page) keep their own order.
void collect(QWidget &widget, std::vector<QWidget *> &stops) {
    std::vector<QWidget *> children;
    if (QLayout *layout = widget.layout())
        laidOut(*layout, children);
    for (QObject *object : widget.children())
        if (auto *child = qobject_cast<QWidget *>(object);
            child && std::find(children.begin(), children.end(), child) == children.end())
            children.push_back(child);
    for (QWidget *child : children) {
        if (child->isWindow() || child->parentWidget() != &widget)
            continue;
        if (isStop(*child))
            stops.push_back(child);
        collect(*child, stops);
    }
}

// The stop that Tab reaches after `from` among `members`, as the chain stands.
QWidget *nextMember(QWidget *from, const std::unordered_set<QWidget *> &members) {
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (members.contains(w))
            return w;
    return nullptr;
}

} // namespace

ReadingOrder::ReadingOrder(QWidget &root) : QObject(&root), root_(root) {
    QCoreApplication::instance()->installEventFilter(this);
    schedule();
}

void ReadingOrder::keep(QWidget &root) {
    new ReadingOrder(root);
}

std::vector<QWidget *> ReadingOrder::stops(QWidget &root) {
    std::vector<QWidget *> found;
    collect(root, found);
    return found;
}

bool ReadingOrder::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || (event->type() == QEvent::Show && watched == &root_))
        if (auto *widget = qobject_cast<QWidget *>(watched);
            widget && (widget == &root_ || root_.isAncestorOf(widget)))
            schedule();
    return false;
}

// Once for a burst of changes: a row added asks every layout around it for a layout.
void ReadingOrder::schedule() {
    if (std::exchange(scheduled_, true))
        return;
    QMetaObject::invokeMethod(this, &ReadingOrder::apply, Qt::QueuedConnection);
}

void ReadingOrder::apply() {
    scheduled_ = false;
    const auto order = stops(root_);
    const std::unordered_set<QWidget *> members(order.begin(), order.end());
    // Only where the chain runs otherwise, which after most layouts it does not.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (nextMember(order[i - 1], members) != order[i])
            QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace Tavrin
