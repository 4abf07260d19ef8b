#pragma once

#include "Platform/AXElement.h"
#include "Platform/OwnProcessAccessibility.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <tuple>

class QAction;
class QObject;
class QWidget;

namespace Platform::Simulated {

// One element of this process's own control tree: the application, a window (a sheet is a
// child of its parent window), a widget, the menu inside an open menu's window, an item of that
// menu, or a row of an open pop-up list (the list of a combo box reads as a menu whose rows are its
// items). Widgets are read and pressed
// on the GUI thread only: a call from another thread is handed to it and waits at most the
// element's messaging time-out (−25204 past it, and the call is then dropped, not run late).
// What the desktop keeps for our windows — their frames, state, the window lists, AXRaise — is
// asked of the desktop directly, so it is answered even while the GUI thread is busy.
class AccessibilityElement : public Platform::AXElement {
public:
    using DesktopElement = Platform::OwnProcessAccessibility::DesktopElement;
    enum class Kind { Application, Widget, Menu, MenuItem, ListRow };

    static Platform::AXElementRef application(pid_t pid, DesktopElement desktop);
    // Our window with that desktop number.
    static Platform::AXElementRef window(pid_t pid, DesktopElement desktop, std::uint32_t number);

    AccessibilityElement(Kind kind, pid_t pid, DesktopElement desktop);

    pid_t processIdentifier() const override { return pid_; }
    Platform::AXError copyAttribute(const std::string &name, Platform::AXValue &value) override;
    Platform::AXError setAttribute(const std::string &name, const Platform::AXValue &value) override;
    Platform::AXError performAction(const std::string &action) override;
    Platform::AXError setMessagingTimeout(float seconds) override;
    bool isEqual(const Platform::AXElement &other) const override;
    std::optional<DesktopIdentity> desktopIdentity() const override;

    // GUI thread. What the element stands for — (widget, none, −1), (menu, menu, −1) for the menu
    // inside a menu's window, (menu, action, −1) for a menu item, or (list view, none, row) for a
    // list row — with nulls (and −1) once it is gone; and the desktop number of the window holding
    // it (0: none).
    using Control = std::tuple<const QObject *, const QObject *, int>;
    Control control() const;
    std::uint32_t containingWindow() const;

private:
    // GUI thread.
    Platform::AXError copyHere(const std::string &name, Platform::AXValue &value);
    Platform::AXError copyRowHere(const std::string &name, Platform::AXValue &value);
    Platform::AXError copyMenuHere(const std::string &name, Platform::AXValue &value);
    Platform::AXError copyItemHere(const std::string &name, Platform::AXValue &value);
    Platform::AXError setHere(const std::string &name, const Platform::AXValue &value);
    Platform::AXError performHere(const std::string &action);
    Platform::AXError pressHere();
    Platform::AXError pressItemHere();
    Platform::AXError pressRowHere();
    QWidget *resolved();
    Platform::AXElementRef element(QWidget *widget) const;
    Platform::AXElementRef menu(QWidget *menu) const;
    Platform::AXElementRef menuItem(QWidget *menu, QAction *action) const;
    Platform::AXElementRef listRow(QWidget *view, const QModelIndex &row) const;
    std::vector<Platform::AXElementRef> children();
    Platform::AXElementRef parent();
    // Any thread.
    Platform::AXElementRef desktopElement() const;
    bool keptByDesktop(const std::string &name) const;
    Platform::AXValue ours(Platform::AXValue value) const;
    std::chrono::milliseconds timeout() const;

    Kind kind_;
    pid_t pid_;
    DesktopElement desktop_;
    // The desktop's number of the window this element is, 0 for other elements.
    std::uint32_t window_ = 0;
    QPointer<QWidget> widget_;  // a widget, a window, or the menu of a menu or an item
    QPointer<QAction> action_;  // a menu item
    QPersistentModelIndex row_; // a list row
    std::atomic<float> timeout_{0};

    friend class AccessibilityAdapter;
};

} // namespace Platform::Simulated
