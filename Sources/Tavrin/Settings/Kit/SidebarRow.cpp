#include "Tavrin/Settings/Kit/SidebarRow.h"

#include "Ombrisk/Widgets/ChoosingKeys.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"

#include <QKeyEvent>
#include <QScrollArea>

namespace Tavrin {

SidebarRow::SidebarRow(QWidget *column, double radius, QWidget *parent)
    : QPushButton(parent), column_(column) {
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    Ombrisk::ChoosingKeys::setArrows(*this, Qt::Vertical);
    Ombrisk::NativeFocusRing::setRadius(*this, radius);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setChosen(false);
}

void SidebarRow::setChosen(bool chosen) {
    // Read by the desktop's Accessibility bridge as the row's "AXSelected".
    setProperty(Platform::AccessibilityProperties::selected, chosen);
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    update();
}

void SidebarRow::keyPressEvent(QKeyEvent *event) {
    if (askForContextMenu(*this, *event))
        return;
    using Ombrisk::ChoosingKeys::Meaning;
    switch (Ombrisk::ChoosingKeys::meaning(*event, *this, Qt::Vertical)) {
    case Meaning::choose:
        click();
        return;
    case Meaning::previous:
        step(false);
        return;
    case Meaning::next:
        step(true);
        return;
    case Meaning::none:
        // (The arrows it does not step with never reach it: `Ombrisk::ButtonArrows`.)
        QPushButton::keyPressEvent(event);
    }
}

// The column's rows in the window's Tab order, which follows the reading order: the nearest one
// that takes the focus now. The chain goes round the window, so a row found on the far side of
// this one is the column's other end, where the step stops.
void SidebarRow::step(bool forward) {
    const auto below = [this](const QWidget &row) {
        return row.mapTo(window(), QPoint()).y() > mapTo(window(), QPoint()).y();
    };
    for (QWidget *at = forward ? nextInFocusChain() : previousInFocusChain(); at && at != this;
         at = forward ? at->nextInFocusChain() : at->previousInFocusChain()) {
        auto *row = qobject_cast<SidebarRow *>(at);
        if (!row || row->column() != column() || !row->isVisible() || !row->isEnabled())
            continue;
        if (below(*row) != forward)
            return;
        row->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        for (QWidget *around = row->parentWidget(); around; around = around->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(around))
                area->ensureWidgetVisible(row, 0, 0);
        return;
    }
}

} // namespace Tavrin
