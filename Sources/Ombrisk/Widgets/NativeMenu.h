#pragma once

#include "Ombrisk/Widgets/MenuContentController.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace Ombrisk {

class MenuContentView;

// Shows a `QMenu` as the kit's drawn menu in a transient popover under an anchor, instead of Qt's
// own menu window. Submenus replace the content, and a stack of menus goes back one level at a
// time; a choice closes the popover and then triggers the item's action. One instance per process
// (`shared`), since only one popover menu can be open. Main thread only.
class NativeMenu : public QObject {
    Q_OBJECT
public:
    static NativeMenu &shared();

    // Closes any open menu first (its dismiss callback runs). `selected` gets the check mark and the
    // first focus; `onDismiss` runs when the menu closes without a choice. The root menu announces
    // `aboutToShow` first, so its owner can bring titles and states up to date. Under a widget, a
    // root menu without a title reads to Accessibility as titled by that widget (its name, else
    // its text).
    void show(QMenu &menu, const QRect &anchor, QAction *selected = nullptr,
              std::function<void()> onDismiss = {});
    void show(QMenu &menu, QWidget &anchor, QAction *selected = nullptr,
              std::function<void()> onDismiss = {});
    // Closes the popover, forgets the stack and runs the pending dismiss callback.
    void close();

    bool isOpen() const { return popover_ != nullptr; }
    MenuContentController *popover() const { return popover_; }
    MenuContentView *contentView() const;
    // The menu shown now (the last of the stack), none when closed.
    QMenu *currentMenu() const;

private:
    NativeMenu() = default;
    void open(QMenu &menu, const QRect &anchor, const QString &anchorTitle, QAction *selected,
              std::function<void()> onDismiss);
    void back();
    void replace(QMenu &menu, bool append);
    void choose(QAction *item);
    MenuContentView *makeContent(QMenu &menu, QAction *selected);
    void popoverDidClose(MenuContentController *popover);

    QPointer<MenuContentController> popover_;
    std::function<void()> dismissed_;
    std::vector<QPointer<QMenu>> menuStack_;
    QString anchorTitle_;
};

} // namespace Ombrisk
