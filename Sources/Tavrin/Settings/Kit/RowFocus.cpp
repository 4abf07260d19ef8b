#include "Tavrin/Settings/Kit/RowFocus.h"

#include "Tavrin/Settings/Kit/ReadingOrder.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace Tavrin {

namespace {

bool holds(const QWidget &row, const QWidget *focus) {
    return focus && (focus == &row || row.isAncestorOf(focus));
}

bool stays(QWidget *row, const std::vector<QWidget *> &after) {
    return std::find(after.begin(), after.end(), row) != after.end();
}

// The row's first control that takes the focus from the keyboard now: the row itself when it is
// one (a sidebar's row). A selectable text (a note) is a Tab stop but no control: one of up to
// 5 000 characters that does not name its row would be all a screen reader says of where the focus
// went.
QWidget *firstControl(QWidget &row) {
    if ((row.focusPolicy() & Qt::TabFocus) && row.isEnabled())
        return &row;
    for (QWidget *stop : ReadingOrder::stops(row))
        if (stop->isVisibleTo(&row) && stop->isEnabled() && !qobject_cast<QLabel *>(stop))
            return stop;
    return nullptr;
}

} // namespace

void handOnRowFocus(const std::vector<QWidget *> &before, const std::vector<QWidget *> &after,
                    QWidget *fallback, Toward toward) {
    if (before.empty())
        return;
    // The window's focus, also while a sheet over it is the active window (a row removed from the
    // sheet): the window gives it back when the sheet closes.
    const QWidget *focus = before.front()->window()->focusWidget();
    const auto gone = std::find_if(before.begin(), before.end(),
                                   [&](QWidget *row) { return holds(*row, focus) && !stays(row, after); });
    if (gone == before.end())
        return;
    QWidget *target = nullptr;
    for (auto next = gone + 1; next != before.end() && !target; ++next)
        if (stays(*next, after))
            target = firstControl(**next);
    for (auto previous = gone; toward == Toward::nextOrPrevious && previous != before.begin() && !target;
         --previous)
        if (stays(*(previous - 1), after))
            target = firstControl(**(previous - 1));
    if (!target)
        target = fallback;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace Tavrin
