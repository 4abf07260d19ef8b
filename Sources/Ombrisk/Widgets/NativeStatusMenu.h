#pragma once

#include <QPointer>

#include <memory>

class QMenu;
class QWidget;

namespace Platform {
class StatusItem;
class Workspace;
} // namespace Platform

namespace Ombrisk {

// Binds a status item to a `QMenu`, so that releasing either mouse button on the item opens that
// menu as the kit's popover menu under it (`NativeMenu`). The table of bindings owns them; an item
// only calls its binding back. Main thread only.
class NativeStatusMenu {
public:
    // Replaces any earlier binding of the item; a removed item stays unbound. The menu stays its
    // owner's. `workspace` (may be null) activates this application at each opening, so the popover
    // takes the keys.
    static void attach(const std::shared_ptr<Platform::StatusItem> &item, QMenu &menu,
                       Platform::Workspace *workspace);
    // Forgets the binding and closes the popover menu.
    static void detach(const Platform::StatusItem &item);
    static QMenu *menu(const Platform::StatusItem &item);
    // Opens the first bound menu under `anchor` without activating the application; false when
    // nothing is bound.
    static bool presentForAudit(QWidget &anchor);

    NativeStatusMenu(const std::shared_ptr<Platform::StatusItem> &item, QMenu &menu,
                     Platform::Workspace *workspace);

private:
    void show();

    QPointer<QMenu> menu_;
    std::weak_ptr<Platform::StatusItem> button_;
    Platform::Workspace *workspace_;
};

} // namespace Ombrisk
