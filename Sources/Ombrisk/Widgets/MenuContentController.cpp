/*
 * Hosts one menu content view in a popup window and fits the window around it. `setContent` first
 * caps the view's height by the room beside the anchor, then takes the view's resulting size and
 * places itself by it, so the order of cap, size and move matters. Being hidden is what emits
 * `closed`.
 */
#include "Ombrisk/Widgets/MenuContentController.h"

#include "Ombrisk/Widgets/MenuContentView.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace Ombrisk {

MenuContentController::MenuContentController(QRect anchor)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
}

int MenuContentController::room(const QRect &anchor, const QRect &available) {
    // On a screen 800 high with an anchor from y 700 to 723, 76 are left below and 700 above, so
    // the answer is 700.
    const int below = available.bottom() - anchor.bottom(), above = anchor.top() - available.top();
    const int beside = std::max(below, above);
    return beside >= minimumRoom ? beside : available.height();
}

QPoint MenuContentController::placement(const QRect &anchor, const QSize &size, const QRect &available) {
    const int below = anchor.bottom() + 1;
    int y = below;
    const int roomBelow = available.bottom() + 1 - below;
    const int roomAbove = anchor.top() - available.top();
    if (size.height() > roomBelow && roomAbove > roomBelow)
        y = anchor.top() - size.height();
    const int x = anchor.x() + (anchor.width() - size.width()) / 2;
    // The inner max keeps clamp's upper bound from falling under its lower one when the menu is
    // larger than the available area; it then starts at the left or top edge.
    return {
        std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width())),
        std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()))};
}

void MenuContentController::setContent(MenuContentView *content) {
    if (content_) {
        // Deletion waits for the event loop, so the old view is hidden at once.
        content_->hide();
        content_->deleteLater(); // a row of it may be running its click
    }
    content_ = content;
    content->setParent(this);
    content->move(0, 0);
    const QScreen *screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : anchor_;
    content->limitHeight(room(anchor_, available));
    content->show();
    setFixedSize(content->size());
    move(placement(anchor_, size(), available));
    content->setFocus(Qt::PopupFocusReason);
}

void MenuContentController::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace Ombrisk
