/*
 * Opens a QMenu in a popover and walks through its submenus. Both show overloads end in open,
 * which closes what is open, records the root menu and fills a new popover; makeContent wires the
 * view's callbacks to back and choose. A choice either pushes a submenu through replace or closes
 * the popover and triggers the action. close is the single way out: it empties the shared state
 * before it calls anything, so a callback may open the next menu.
 */
#include "Ombrisk/Widgets/NativeMenu.h"

#include "Ombrisk/Widgets/MenuContentView.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace Ombrisk {

NativeMenu &NativeMenu::shared() {
    static NativeMenu *instance = new NativeMenu; // lives as long as the process, like its popovers
    return *instance;
}

namespace {

// What a control that opens a menu is called: a pop-up's title, a button's.
QString titleOf(const QWidget &anchor) {
    if (!anchor.accessibleName().isEmpty())
        return anchor.accessibleName();
    const auto *button = qobject_cast<const QAbstractButton *>(&anchor);
    return button ? button->text() : QString();
}

} // namespace

void NativeMenu::show(QMenu &menu, QWidget &anchor, QAction *selected, std::function<void()> onDismiss) {
    open(menu, QRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size()), titleOf(anchor), selected,
         std::move(onDismiss));
}

void NativeMenu::show(QMenu &menu, const QRect &anchor, QAction *selected, std::function<void()> onDismiss) {
    open(menu, anchor, {}, selected, std::move(onDismiss));
}

void NativeMenu::open(QMenu &menu, const QRect &anchor, const QString &anchorTitle, QAction *selected,
                      std::function<void()> onDismiss) {
    // Has to run before the state below is written, since it clears the stack and the pending
    // callback.
    close();
    anchorTitle_ = anchorTitle;
    emit menu.aboutToShow();
    // Set before makeContent, which compares the menu with the front of the stack to lend it the
    // anchor's title.
    menuStack_ = {&menu};
    auto *popover = new MenuContentController(anchor);
    connect(popover, &MenuContentController::closed, this, [this, popover] { popoverDidClose(popover); });
    popover_ = popover;
    dismissed_ = std::move(onDismiss);
    popover->setContent(makeContent(menu, selected));
    popover->show();
    popover->content()->setFocus(Qt::PopupFocusReason);
}

MenuContentView *NativeMenu::makeContent(QMenu &menu, QAction *selected) {
    QPointer<NativeMenu> self(this);
    auto *view = new MenuContentView(
        menu, selected,
        [self] {
            if (self)
                self->back();
        },
        [self](QAction *item) {
            if (self)
                self->choose(item);
        });
    // A screen reader names the menu it enters: a root menu without a title of its own is the
    // menu of the control that opened it.
    if (view->accessibleName().isEmpty() && !menuStack_.empty() && &menu == menuStack_.front())
        view->setAccessibleName(anchorTitle_);
    return view;
}

void NativeMenu::choose(QAction *item) {
    if (auto *submenu = item->menu()) {
        replace(*submenu, true);
        return;
    }
    // With the callback dropped, close() runs none for a choice. The popover goes before the
    // trigger, so a menu opened by the item's handler stays open.
    dismissed_ = {};
    close();
    item->trigger();
}

void NativeMenu::back() {
    // From {root, submenu} the pop leaves the root, shown again without a push. At the root, or
    // when the parent menu has been destroyed, going back closes the popover and counts as a
    // dismissal.
    if (menuStack_.size() > 1) {
        menuStack_.pop_back();
        if (auto *menu = currentMenu()) {
            replace(*menu, false);
            return;
        }
    }
    close();
}

void NativeMenu::replace(QMenu &menu, bool append) {
    if (!popover_)
        return;
    if (append)
        menuStack_.emplace_back(&menu);
    // No selection is passed: the one given to show() marks the first content only, not a root
    // menu returned to.
    popover_->setContent(makeContent(menu, nullptr));
}

void NativeMenu::close() {
    // The members are emptied first, so a `closed` signal sent during popover->close() finds no
    // current popover and does not come back in here.
    QPointer<MenuContentController> popover = popover_;
    popover_ = nullptr;
    menuStack_.clear();
    auto dismissed = std::move(dismissed_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    dismissed_ = {};
    if (popover)
        popover->close();
    if (dismissed)
        dismissed();
}

void NativeMenu::popoverDidClose(MenuContentController *popover) {
    // A signal from a popover that has since been replaced must not close the new one.
    if (popover && popover == popover_)
        close();
}

MenuContentView *NativeMenu::contentView() const {
    return popover_ ? popover_->content() : nullptr;
}

QMenu *NativeMenu::currentMenu() const {
    // Also null when the top menu has been destroyed, because the stack holds guarded pointers.
    return menuStack_.empty() ? nullptr : menuStack_.back().data();
}

} // namespace Ombrisk
