#pragma once

#include "Platform/AXElement.h"
#include "Platform/OwnProcessAccessibility.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

class QObject;

namespace Platform::Simulated {

// One element of this process's own control tree. Each kind of element (the application, a widget
// or window, the menu inside an open menu's window, an item of that menu, a row of a list, a row of
// an open pop-up list) is its own class beside this one (see ElementKinds.h), and answers its
// attributes and actions on the GUI thread only. This base hands every call from another thread to
// the GUI thread and waits at most the element's messaging time-out (−25204 past it, and the call
// is then dropped, not run late). What the desktop keeps for our windows — their frames, state, the
// window lists, AXRaise — is asked of the desktop directly, so it is answered even while the GUI
// thread is busy.
class AccessibilityElement : public Platform::AXElement {
public:
    using DesktopElement = Platform::OwnProcessAccessibility::DesktopElement;

    static Platform::AXElementRef application(pid_t pid, DesktopElement desktop);
    // Our window with that desktop number.
    static Platform::AXElementRef window(pid_t pid, DesktopElement desktop, std::uint32_t number);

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
    virtual Control control() const = 0;
    std::uint32_t containingWindow() const;

    // The process, desktop and time-out an element made from this one inherits (ElementKinds.h).
    pid_t pid() const { return pid_; }
    const DesktopElement &desktop() const { return desktop_; }
    float messagingTimeout() const { return timeout_.load(); }

protected:
    // `widget`: the widget the element lives in (itself, the menu, the list view); `window`: the
    // desktop's number of the window this element is, 0 for any other element.
    AccessibilityElement(pid_t pid, DesktopElement desktop, QWidget *widget, std::uint32_t window);

    // GUI thread. Whether what the element stands for is still there (else −25202).
    virtual bool alive();
    virtual Platform::AXError copyHere(const std::string &name, Platform::AXValue &value) = 0;
    virtual Platform::AXError setHere(const std::string &name, const Platform::AXValue &value);
    virtual Platform::AXError performHere(const std::string &action);
    virtual std::vector<Platform::AXElementRef> children() = 0;
    // Null for the tree's top.
    virtual Platform::AXElementRef parent() = 0;
    // Any thread: whether `other` (of the same class) stands for the same thing.
    virtual bool sameAs(const AccessibilityElement &other) const = 0;

    QWidget *widget() const { return widget_; }
    std::uint32_t windowNumber() const { return window_; }
    // A window named by the desktop is looked up among ours the first time it is needed.
    QWidget *resolved();

private:
    Platform::AXError copyOnGui(const std::string &name, Platform::AXValue &value);
    Platform::AXElementRef desktopElement() const;
    bool keptByDesktop(const std::string &name) const;
    Platform::AXValue ours(Platform::AXValue value) const;
    std::chrono::milliseconds timeout() const;

    pid_t pid_;
    DesktopElement desktop_;
    QPointer<QWidget> widget_;
    std::uint32_t window_;
    std::atomic<float> timeout_{0};
};

// An element of `Kind` made from another: it belongs to the same process and desktop and keeps
// its messaging time-out.
template <class Kind, class... Arguments>
Platform::AXElementRef madeFrom(const AccessibilityElement &from, Arguments &&...arguments) {
    auto made = std::make_shared<Kind>(from.pid(), from.desktop(), std::forward<Arguments>(arguments)...);
    made->setMessagingTimeout(from.messagingTimeout());
    return made;
}

} // namespace Platform::Simulated
