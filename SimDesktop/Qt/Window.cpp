#include "SimDesktop/Qt/Window.h"

#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Qt/WindowTraits.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

namespace SimDesktopQt {

namespace FrameExport = SimDesktopFrames::FrameExport;

namespace {

using Async = QWindowSystemInterface::AsynchronousDelivery;

nlohmann::json frameOf(const QRect &r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// Qt's "no maximum" is a huge size; the server's is 0.
nlohmann::json sizeLimits(const QWindow *w) {
    const QSize min = w->minimumSize(), max = w->maximumSize();
    auto bound = [](int v) { return v >= QWINDOWSIZE_MAX ? 0 : v; };
    return {{"minSize", {min.width(), min.height()}}, {"maxSize", {bound(max.width()), bound(max.height())}}};
}

} // namespace

Window::Window(QWindow *window, WindowSystem &system) : QPlatformWindow(window), system_(system) {
    const QRect initial = initialGeometry(window, window->geometry(), 160, 160);
    QPlatformWindow::setGeometry(initial);
    nlohmann::json args = traits();
    args["frame"] = frameOf(initial);
    args["title"] = window->title().toStdString();
    // Registered hidden: the window appears on the desktop when Qt shows it.
    args["orderOut"] = true;
    id_ = system_.createWindow(args);
    if (id_)
        system_.attach(id_, this);
}

Window::~Window() {
    if (id_) {
        system_.detach(id_);
        system_.closeWindow(id_);
        FrameExport::remove(FrameExport::folder(system_.client().socketPath()), id_);
    }
}

// A window whose flags customise its title bar has only the controls they name (a titled window
// without them shows its buttons disabled); otherwise every control, as Qt's default window has.
int Window::titledStyle(Qt::WindowFlags flags) {
    if (!(flags & Qt::CustomizeWindowHint))
        return 15;
    if (!(flags & Qt::WindowTitleHint))
        return 0;
    return 1 | (flags & Qt::WindowCloseButtonHint ? 2 : 0) | (flags & Qt::WindowMinimizeButtonHint ? 4 : 0) |
           (flags & Qt::WindowMaximizeButtonHint ? 8 : 0);
}

nlohmann::json Window::traits() const {
    const QWindow *w = window();
    const Qt::WindowFlags flags = w->flags();
    const Qt::WindowType type = w->type();
    const bool frameless = flags & Qt::FramelessWindowHint;
    const bool noFocus =
        (flags & Qt::WindowDoesNotAcceptFocus) || w->property("_q_showWithoutActivating").toBool();
    nlohmann::json t = {{"level", 0},
                        {"style", frameless ? 0 : titledStyle(flags)},
                        {"canBecomeKey", !noFocus},
                        {"canBecomeMain", !noFocus},
                        {"floating", false},
                        {"clickThrough", bool(flags & Qt::WindowTransparentForInput)}};
    switch (type) {
    case Qt::Popup:
        t.update({{"level", 101}, {"style", 0}, {"canBecomeKey", false}, {"canBecomeMain", false}});
        break;
    case Qt::ToolTip:
    case Qt::SplashScreen:
        t.update({{"level", 101}, {"style", 0}, {"canBecomeKey", false}, {"canBecomeMain", false}});
        break;
    case Qt::Tool:
        t.update({{"level", 3},
                  {"floating", true},
                  {"canBecomeMain", false},
                  {"style", frameless ? 0 : 1 | 2 | 16}});
        break;
    case Qt::Sheet:
        if (const QWindow *parent = w->transientParent(); parent && parent->handle()) {
            t["parent"] = static_cast<std::uint32_t>(parent->winId());
            t["parentRelation"] = "sheet";
        }
        break;
    default:
        break;
    }
    if ((flags & Qt::WindowStaysOnTopHint) && t["level"].get<int>() < 3)
        t["level"] = 3;
    t.update(sizeLimits(w));
    t.merge_patch(WindowTraits::get(w));
    return t;
}

QMargins Window::frameMargins() const {
    const nlohmann::json t = traits();
    const int style = t.value("style", 0);
    const bool titleBarAbove = (style & SimDesktop::WindowWire::Style::Titled) &&
                               !(style & SimDesktop::WindowWire::Style::FullSizeContentView);
    if (!titleBarAbove || t.value("parentRelation", std::string()) == "sheet" ||
        (window()->windowStates() & Qt::WindowFullScreen))
        return {};
    return {0, int(SimDesktop::WindowWire::TitleBarHeight), 0, 0};
}

void Window::traitsChanged() {
    if (id_)
        system_.updateWindow(id_, traits());
}

void Window::setGeometry(const QRect &rect) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPlatformWindow::setGeometry(rect);
    system_.updateWindow(id_, {{"frame", frameOf(rect)}});
    // Qt learns its own change later in the loop, as from a real window system.
    QWindowSystemInterface::handleGeometryChange<Async>(window(), rect);
    if (visible_)
        QWindowSystemInterface::handleExposeEvent<Async>(window(), QRect(QPoint(), rect.size()));
}

void Window::setVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    if (visible) {
        nlohmann::json changes = {{"frame", frameOf(geometry())}, {"orderFront", true}};
        // Qt may name a sheet's parent only on its way to the screen.
        if (window()->type() == Qt::Sheet)
            changes.update(traits());
        system_.updateWindow(id_, changes);
    } else
        system_.updateWindow(id_, {{"orderOut", true}});
    expose();
}

bool Window::isExposed() const {
    return visible_ && !minimised_;
}

void Window::expose() {
    const QRegion region = isExposed() ? QRegion(QRect(QPoint(), geometry().size())) : QRegion();
    QWindowSystemInterface::handleExposeEvent<Async>(window(), region);
}

void Window::setWindowTitle(const QString &title) {
    system_.updateWindow(id_, {{"title", title.toStdString()}});
}

void Window::setWindowFlags(Qt::WindowFlags) {
    traitsChanged();
}

void Window::setWindowState(Qt::WindowStates state) {
    const bool minimise = state & Qt::WindowMinimized;
    nlohmann::json changes = {{"minimised", minimise}, {"fullScreen", bool(state & Qt::WindowFullScreen)}};
    if (minimise != minimised_) {
        minimised_ = minimise;
        expose();
    }
    system_.updateWindow(id_, changes);
}

void Window::raise() {
    if (visible_)
        system_.updateWindow(id_, {{"orderFront", true}});
}

void Window::requestActivateWindow() {
    // The server decides: the window becomes the app's key window if it can, and the system key
    // window only while the app is frontmost; the notice that follows tells Qt.
    if (visible_)
        system_.updateWindow(id_, {{"makeKey", true}});
}

void Window::propagateSizeHints() {
    // The server keeps every later size inside these and tells us when it corrects one.
    system_.updateWindow(id_, sizeLimits(window()));
}

// Qt grabs for its popups and menus; the server then routes every pointer event (and keys) to this
// window, so a press in another process's window closes the popup the way a press outside it
// does within one process.
bool Window::setMouseGrabEnabled(bool grab) {
    if (!id_)
        return false;
    mouseGrab_ = grab;
    system_.updateWindow(id_, {{"mouseGrab", grab}});
    return true;
}

bool Window::setKeyboardGrabEnabled(bool grab) {
    if (!id_)
        return false;
    system_.updateWindow(id_, {{"keyboardGrab", grab}});
    return true;
}

void Window::grabEnded() {
    // A notice about a grab we already gave up (the popup closed meanwhile) changes nothing.
    if (!mouseGrab_ || !visible_)
        return;
    mouseGrab_ = false;
    QGuiApplicationPrivate::instance()->closeAllPopups();
}

void Window::serverChanged(const nlohmann::json &body) {
    if (body.contains("frame") && body["frame"].is_array() && body["frame"].size() == 4) {
        const auto &f = body["frame"];
        const QRect r(qRound(f[0].get<double>()), qRound(f[1].get<double>()), qRound(f[2].get<double>()),
                      qRound(f[3].get<double>()));
        if (r != geometry() && r.width() > 0 && r.height() > 0) {
            // The changes `setGeometry` queued are older than the server's word: delivered after
            // it, they would leave Qt on a frame the server had already replaced (a sheet left at
            // the 30-point height it was created with).
            QWindowSystemInterface::flushWindowSystemEvents();
            QPlatformWindow::setGeometry(r);
            QWindowSystemInterface::handleGeometryChange(window(), r);
        }
    }
    const bool minimised = body.value("minimised", minimised_);
    const bool fullScreen = body.value("fullScreen", bool(window()->windowStates() & Qt::WindowFullScreen));
    Qt::WindowStates state = window()->windowStates() & ~(Qt::WindowMinimized | Qt::WindowFullScreen);
    if (minimised)
        state |= Qt::WindowMinimized;
    if (fullScreen)
        state |= Qt::WindowFullScreen;
    if (minimised != minimised_) {
        minimised_ = minimised;
        QWindowSystemInterface::handleWindowStateChanged(window(), state);
    } else if (state != window()->windowStates()) {
        QWindowSystemInterface::handleWindowStateChanged(window(), state);
    }
    if (visible_)
        QWindowSystemInterface::handleExposeEvent(
            window(), isExposed() ? QRegion(QRect(QPoint(), geometry().size())) : QRegion());
}

} // namespace SimDesktopQt
