#include "Ombrisk/Widgets/NativeMenu.h"

#include "Ombrisk/Widgets/MenuContentView.h"

#include <QAction>
#include <QMenu>

namespace Ombrisk {

NativeMenu &NativeMenu::shared() {
    static NativeMenu *instance = new NativeMenu; // lives as long as the process, like its popovers
    return *instance;
}

void NativeMenu::show(QMenu &menu, QWidget &anchor, QAction *selected, std::function<void()> onDismiss) {
    show(menu, QRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size()), selected, std::move(onDismiss));
}

void NativeMenu::show(QMenu &menu, const QRect &anchor, QAction *selected, std::function<void()> onDismiss) {
    close();
    emit menu.aboutToShow();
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
    return new MenuContentView(
        menu, selected,
        [self] {
            if (self)
                self->back();
        },
        [self](QAction *item) {
            if (self)
                self->choose(item);
        });
}

void NativeMenu::choose(QAction *item) {
    if (auto *submenu = item->menu()) {
        replace(*submenu, true);
        return;
    }
    dismissed_ = {};
    close();
    item->trigger();
}

void NativeMenu::back() {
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
    popover_->setContent(makeContent(menu, nullptr));
}

void NativeMenu::close() {
    QPointer<MenuContentController> popover = popover_;
    popover_ = nullptr;
    menuStack_.clear();
    auto dismissed = std::move(dismissed_);
    dismissed_ = {};
    if (popover)
        popover->close();
    if (dismissed)
        dismissed();
}

void NativeMenu::popoverDidClose(MenuContentController *popover) {
    if (popover && popover == popover_)
        close();
}

MenuContentView *NativeMenu::contentView() const {
    return popover_ ? popover_->content() : nullptr;
}

QMenu *NativeMenu::currentMenu() const {
    return menuStack_.empty() ? nullptr : menuStack_.back().data();
}

} // namespace Ombrisk
