/*
 * Routes each accessibility call on one of this process's elements either to the desktop or to the
 * GUI thread. Attributes the desktop keeps for an element it knows are asked of it directly, and
 * windows of ours in its answers are turned back into elements of this tree. Other calls run
 * through onGuiThread, which first checks that the element still exists and then calls the hooks
 * of the concrete kind. The widget may be touched only there; the time-out is atomic because calls
 * can come from different threads.
 */
#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include "Platform/ModalQuestion.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <typeinfo>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;

namespace {

constexpr double DefaultTimeoutSeconds = 6.0;

// Runs `work` on the GUI thread and waits for it at most `timeout`. Work that has not started by
// then is dropped: the caller was told the call could not complete, so it must not happen later.
template <class Work> AXError onGuiThread(std::chrono::milliseconds timeout, Work work) {
    QCoreApplication *app = QCoreApplication::instance();
    // Without a QApplication there are no widgets to ask; the cast also gives null when there is
    // no application object at all.
    if (!qobject_cast<QApplication *>(app))
        return AXError::cannotComplete;
    // Queuing the work and waiting for it here would block the very thread that has to run it.
    if (QThread::currentThread() == app->thread())
        return work();
    struct Call {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, done = false, abandoned = false;
        AXError result = AXError::cannotComplete;
    };
    // Shared between the caller and the queued call, since a caller that gives up returns while
    // the call is still in the queue.
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [call, work]() mutable {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
                call->started = true;
            }
            // Runs without the mutex, so that the waiting caller can wake at its time-out and see
            // that the work has started.
            const AXError result = work();
            std::lock_guard lock(call->mutex);
            call->result = result;
            call->done = true;
            call->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    // The time limit covers only the start. Nothing signals the start itself: the caller wakes
    // when the work is done or the time is up, and then looks at `started`.
    if (!call->changed.wait_for(lock, timeout, [&] { return call->started; })) {
        call->abandoned = true;
        return AXError::cannotComplete;
    }
    // Work that has begun is waited for to its end, however long it takes, because it may write
    // into the caller's local variables, as copyAttribute's does.
    call->changed.wait(lock, [&] { return call->done; });
    return call->result;
}

} // namespace

AXElementRef AccessibilityElement::application(pid_t pid, DesktopElement desktop) {
    return ElementKinds::application(pid, std::move(desktop));
}

// Made with the number alone, so any thread can call it; resolved() finds the widget later on the
// GUI thread.
AXElementRef AccessibilityElement::window(pid_t pid, DesktopElement desktop, std::uint32_t number) {
    return ElementKinds::widget(pid, std::move(desktop), nullptr, number);
}

AccessibilityElement::AccessibilityElement(pid_t pid, DesktopElement desktop, QWidget *widget,
                                           std::uint32_t window)
    : pid_(pid), desktop_(std::move(desktop)), widget_(widget), window_(window) {}

// Uses internalWinId() on a window already created, because winId() would create a native window
// merely by being asked.
std::uint32_t AccessibilityElement::containingWindow() const {
    QWidget *w = widget_;
    return w && w->window()->testAttribute(Qt::WA_WState_Created)
               ? static_cast<std::uint32_t>(w->window()->internalWinId())
               : 0;
}

std::chrono::milliseconds AccessibilityElement::timeout() const {
    float seconds = timeout_.load();
    const double s = seconds > 0 ? seconds : DefaultTimeoutSeconds;
    // Zero means the default, 6000 ms. Rounding up keeps a tiny time-out from becoming no wait at
    // all: 0.0004 s gives 1 ms, not 0.
    return std::chrono::milliseconds(static_cast<long>(std::ceil(s * 1000)));
}

std::optional<Platform::AXElement::DesktopIdentity> AccessibilityElement::desktopIdentity() const {
    if (window_)
        return DesktopIdentity{pid_, window_};
    return std::nullopt;
}

AXElementRef AccessibilityElement::desktopElement() const {
    const auto identity = desktopIdentity();
    if (!desktop_ || !identity)
        return nullptr;
    return desktop_(identity->window);
}

// The application's and our windows' attributes that the desktop holds; everything about the
// controls inside is ours.
// The desktop forwards to us exactly what it does not keep; a window's role is ours too, since
// only we know a menu or a sheet.
bool AccessibilityElement::keptByDesktop(const std::string &name) const {
    const bool ours = SimDesktop::WindowWire::forwardedOnDesktopElement(name) || name == "AXRole";
    return desktopIdentity() && !ours;
}

// Elements the desktop answers with that are our own windows become elements of our tree, so a
// search can go on below them.
AXValue AccessibilityElement::ours(AXValue value) const {
    // Elements without an identity, of another process, with window number 0 or with the
    // pseudo-element bit are passed on as they are. A converted one takes over this element's
    // time-out.
    auto convert = [this](const AXElementRef &e) -> AXElementRef {
        auto identity = e ? e->desktopIdentity() : std::nullopt;
        if (!identity || identity->pid != pid_ || identity->window == 0 ||
            (identity->window & SimDesktop::WindowWire::PseudoElementBit))
            return e;
        AXElementRef mine = window(pid_, desktop_, identity->window);
        mine->setMessagingTimeout(timeout_.load());
        return mine;
    };
    if (auto *one = std::get_if<AXElementRef>(&value))
        return convert(*one);
    if (auto *many = std::get_if<std::vector<AXElementRef>>(&value)) {
        std::vector<AXElementRef> out;
        for (const auto &e : *many)
            out.push_back(convert(e));
        return out;
    }
    return value;
}

AXError AccessibilityElement::copyAttribute(const std::string &name, AXValue &value) {
    value = {};
    // When no desktop element can be had, the call falls through to the GUI thread and is answered
    // there.
    if (keptByDesktop(name))
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            const AXError error = desktop->copyAttribute(name, value);
            value = ours(std::move(value));
            return error;
        }
    AXValue result;
    // Capturing `result` by reference holds only because onGuiThread returns either after the work
    // has ended or with the work never to run.
    const AXError error = onGuiThread(timeout(), [this, name, &result] { return copyOnGui(name, result); });
    if (error == AXError::success)
        value = std::move(result);
    return error;
}

AXError AccessibilityElement::setAttribute(const std::string &name, const AXValue &value) {
    if (keptByDesktop(name))
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            return desktop->setAttribute(name, value);
        }
    return onGuiThread(timeout(), [this, name, value] {
        // alive() comes first because it looks up the widget of a window known only by number,
        // which holds() is then given. A widget held by a modal question refuses changes and
        // actions, while copyOnGui makes no such check.
        return !alive()                                   ? AXError::invalidUIElement
               : Platform::ModalQuestion::holds(widget()) ? AXError::cannotComplete
                                                          : setHere(name, value);
    });
}

AXError AccessibilityElement::performAction(const std::string &action) {
    // A press goes to the control code even on a window; other actions on an element with a
    // desktop identity go to the desktop.
    if (action != "AXPress" && desktopIdentity())
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            return desktop->performAction(action);
        }
    return onGuiThread(timeout(), [this, action] {
        return !alive()                                   ? AXError::invalidUIElement
               : Platform::ModalQuestion::holds(widget()) ? AXError::cannotComplete
                                                          : performHere(action);
    });
}

AXError AccessibilityElement::setMessagingTimeout(float seconds) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with negative numbers. Zero is accepted and brings back the default.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return AXError::illegalArgument;
    timeout_.store(seconds);
    return AXError::success;
}

bool AccessibilityElement::isEqual(const Platform::AXElement &other) const {
    // A desktop identity decides alone, so a window equals any other element with the same process
    // and window number, whatever its class. Without one, both must be of exactly the same class
    // before sameAs() may compare them.
    if (auto mine = desktopIdentity())
        return other.desktopIdentity() == mine;
    const auto *o = dynamic_cast<const AccessibilityElement *>(&other);
    return o && !o->desktopIdentity() && typeid(*o) == typeid(*this) && sameAs(*o);
}

// ---- on the GUI thread ----

QWidget *AccessibilityElement::resolved() {
    // The QPointer turns null when its widget is destroyed, so a window is then searched for again
    // by number. Elements with number 0 are not, or they would match top-level widgets that have
    // no native window yet.
    if (!widget_ && window_)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->internalWinId() == window_) {
                widget_ = w;
                break;
            }
    return widget_;
}

bool AccessibilityElement::alive() {
    return resolved() != nullptr;
}

AXError AccessibilityElement::copyOnGui(const std::string &name, AXValue &value) {
    if (!alive())
        return AXError::invalidUIElement;
    if (name == "AXChildren") {
        value = children();
        return AXError::success;
    }
    // The top of the tree has no parent, so the question goes on to copyHere().
    if (name == "AXParent")
        if (AXElementRef above = parent()) {
            value = above;
            return AXError::success;
        }
    return copyHere(name, value);
}

AXError AccessibilityElement::setHere(const std::string &, const AXValue &) {
    return AXError::attributeUnsupported;
}

AXError AccessibilityElement::performHere(const std::string &) {
    return AXError::actionUnsupported;
}

} // namespace Platform::Simulated
