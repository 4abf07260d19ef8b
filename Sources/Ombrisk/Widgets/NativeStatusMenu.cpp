/*
 * Keeps a process-wide table from status item to binding and opens the bound menu when the item is
 * clicked. The item's callback looks its binding up in the table before using it, so attaching
 * again or detaching takes effect even though the item still holds the old callback. A binding
 * owns neither side: it watches the menu and the item through weak pointers and opens nothing once
 * either is gone.
 */
#include "Ombrisk/Widgets/NativeStatusMenu.h"

#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuStyle.h"
#include "Platform/RunningApplication.h"
#include "Platform/StatusItem.h"
#include "Platform/Workspace.h"

#include <QMenu>
#include <QRectF>

#include <map>

namespace Ombrisk {

namespace {

using Bindings = std::map<const Platform::StatusItem *, std::unique_ptr<NativeStatusMenu>>;

Bindings &bindings() {
    static Bindings table;
    return table;
}

} // namespace

NativeStatusMenu::NativeStatusMenu(const std::shared_ptr<Platform::StatusItem> &item, QMenu &menu,
                                   Platform::Workspace *workspace)
    : menu_(&menu), button_(item), workspace_(workspace) {}

void NativeStatusMenu::attach(const std::shared_ptr<Platform::StatusItem> &item, QMenu &menu,
                              Platform::Workspace *workspace) {
    if (!item || item->isRemoved())
        return;
    NativeMenuStyle::install();
    auto binding = std::make_unique<NativeStatusMenu>(item, menu, workspace);
    auto *bound = binding.get();
    // Assigning over an existing entry destroys the earlier binding; its callback then finds
    // another pointer in the table and does nothing.
    bindings()[item.get()] = std::move(binding);
    item->setActionMask(Platform::StatusItem::leftMouseUp | Platform::StatusItem::rightMouseUp);
    const Platform::StatusItem *key = item.get();
    item->onClick([key, bound](Platform::StatusItemButton, Platform::StatusItemPhase) {
        // Detached or bound again since: this binding is gone and must not be called.
        const auto found = bindings().find(key);
        if (found != bindings().end() && found->second.get() == bound)
            bound->show();
    });
}

void NativeStatusMenu::detach(const Platform::StatusItem &item) {
    bindings().erase(&item);
    NativeMenu::shared().close();
}

QMenu *NativeStatusMenu::menu(const Platform::StatusItem &item) {
    const auto found = bindings().find(&item);
    return found == bindings().end() ? nullptr : found->second->menu_.data();
}

void NativeStatusMenu::show() {
    const auto button = button_.lock();
    if (!button || button->isRemoved() || !menu_)
        return;
    // Activation comes before the popover is shown; with no workspace the menu still opens, but
    // without activating the application.
    if (workspace_)
        if (const auto own = workspace_->currentApplication())
            own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    const auto frame = button->frame();
    // Rounds outwards to whole coordinates: x 10.4 with width 24.2 ends at 34.6 and becomes x 10
    // with width 25.
    NativeMenu::shared().show(*menu_, QRectF(frame.x, frame.y, frame.width, frame.height).toAlignedRect());
}

bool NativeStatusMenu::presentForAudit(QWidget &anchor) {
    // The table is ordered by item address, so the first entry is not necessarily the one attached
    // earliest.
    if (bindings().empty() || !bindings().begin()->second->menu_)
        return false;
    NativeMenu::shared().show(*bindings().begin()->second->menu_, anchor);
    return true;
}

} // namespace Ombrisk
