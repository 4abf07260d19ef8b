/*
 * Connects the Qt side of the process to the desktop server. Requests go out through the client,
 * window registration and display queries waiting for a reply while window updates and closes do
 * not. Pushed messages are reposted to this object's thread in arrival order, where received()
 * decodes them and hands them to deliver(), notice() or workspace(), which turn them into Qt
 * window-system events or calls on the object concerned. The window map, screen list, key window
 * and last pointer position are updated along the way. sync() forces a round trip and drains both
 * queues.
 */
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Qt/Appearance.h"
#include "SimDesktop/Qt/DragDrop.h"
#include "SimDesktop/Qt/InputDispatch.h"
#include "SimDesktop/Qt/Screen.h"
#include "SimDesktop/Qt/Theme.h"
#include "SimDesktop/Qt/Window.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/DragMessages.h"
#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Protocol/Pasteboard.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SystemValues/AppEvent.h"

#include <qpa/qwindowsysteminterface.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace SimDesktopQt {

namespace {

WindowSystem *theInstance = nullptr;

void logFailure(const char *what, const std::string &message) {
    std::fprintf(stderr, "simdesktop: %s: %s\n", what, message.c_str());
}

} // namespace

WindowSystem::WindowSystem(SimDesktop::Client &client)
    : client_(client), drags_(std::make_unique<DragDrop>(*this)) {
    theInstance = this;
    // The handler only filters and queues. The payload is a view, so its bytes are copied into the
    // queued call, and using this object as the context drops calls still pending when it is
    // destroyed.
    client_.setWindowSystemHandler([this](SimDesktop::Op op, std::string_view payload) {
        switch (op) {
        case SimDesktop::Op::Delivered:
        case SimDesktop::Op::Notice:
        case SimDesktop::Op::Workspace:
            break;
        default:
            return;
        }
        // One queue in arrival order: a window notice never overtakes the event that follows it.
        QMetaObject::invokeMethod(
            this, [this, op, bytes = std::string(payload)]() mutable { received(op, std::move(bytes)); },
            Qt::QueuedConnection);
    });
    client_.setConnectionLostHandler([] {
        std::fprintf(stderr, "simdesktop: the connection to the simulated desktop was lost\n");
        // _exit() skips the flushing that exit() would do, so buffered output is pushed out here.
        std::fflush(stdout);
        std::fflush(stderr);
        // Not exit(): the GUI thread is still running and must not see static destructors.
        _exit(1);
    });
    // Gives pointer_ a position before the first pointer event arrives; on failure it keeps its
    // initial value.
    try {
        const auto p = client_.pointerLocation();
        pointer_ = QPointF(p.x, p.y);
    } catch (const std::exception &) {
    }
}

// The client is held by reference and can outlive this object, so the handler that captured this
// must be removed first.
WindowSystem::~WindowSystem() {
    client_.setWindowSystemHandler({});
    client_.setConnectionLostHandler({});
    if (theInstance == this)
        theInstance = nullptr;
}

WindowSystem *WindowSystem::instance() {
    return theInstance;
}

// ---- windows ----

std::uint32_t WindowSystem::createWindow(const nlohmann::json &args) {
    // This waits for the reply because the caller needs the number. On failure it returns 0, which
    // Window does not attach and updateWindow() ignores.
    try {
        return client_.request(SimDesktop::Op::CreateWindow, args).at("windowId").get<std::uint32_t>();
    } catch (const std::exception &e) {
        logFailure("a window could not be registered", e.what());
        return 0;
    }
}

void WindowSystem::updateWindow(std::uint32_t windowId, nlohmann::json changes) {
    if (!windowId)
        return;
    // The changes are taken by value, so the number can be added without touching the caller's
    // object.
    changes["windowId"] = windowId;
    try {
        client_.requestAsync(SimDesktop::Op::UpdateWindow, changes,
                             [](nlohmann::json, std::optional<SimDesktop::ClientError> error) {
                                 // A change still waiting when the connection goes is not refused:
                                 // the lost connection ends the program with a line of its own.
                                 if (error && error->kind() != SimDesktop::ClientError::Kind::Disconnected)
                                     logFailure("a window change was refused", error->what());
                             });
    } catch (const std::exception &e) {
        logFailure("a window change could not be sent", e.what());
    }
}

void WindowSystem::closeWindow(std::uint32_t windowId) {
    try {
        client_.requestAsync(SimDesktop::Op::CloseWindow, {{"windowId", windowId}},
                             [](nlohmann::json, std::optional<SimDesktop::ClientError>) {});
    } catch (const std::exception &) {
    }
    // Forgetting the number here means a later loss-of-key notice for the closed window no longer
    // matches and Qt gets no needless deactivation.
    if (keyWindow_ == windowId)
        keyWindow_ = 0;
}

// The map does not own its windows: Window attaches itself once it has a number and detaches in
// its destructor.
void WindowSystem::attach(std::uint32_t windowId, Window *window) {
    windows_[windowId] = window;
}

void WindowSystem::detach(std::uint32_t windowId) {
    windows_.erase(windowId);
}

// Null is a normal answer, since a message queued before a window closed can be handled after it
// detached.
Window *WindowSystem::window(std::uint32_t windowId) const {
    auto it = windows_.find(windowId);
    return it == windows_.end() ? nullptr : it->second;
}

// ---- screens ----

void WindowSystem::refreshScreens() {
    std::vector<SimDesktop::Display> displays;
    // If the query fails, the current screens stay as they are.
    try {
        displays = client_.displays();
    } catch (const std::exception &e) {
        logFailure("the displays could not be read", e.what());
        return;
    }
    // Collects the screens in the server's order, reusing the Screen with the same display id so
    // that windows keep their QScreen.
    std::vector<Screen *> next;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const auto &d = displays[i];
        Screen *existing = nullptr;
        for (Screen *s : screens_)
            if (s->displayId() == d.displayId)
                existing = s;
        if (existing) {
            existing->update(d);
            next.push_back(existing);
            QWindowSystemInterface::handleScreenGeometryChange(existing->screen(), existing->geometry(),
                                                               existing->availableGeometry());
        } else {
            auto *screen = new Screen(d);
            next.push_back(screen);
            screens_.push_back(screen); // a sibling from the moment Qt sees it
            QWindowSystemInterface::handleScreenAdded(screen, i == 0);
        }
    }
    // New screens were appended to screens_, so its front is still the old primary. With A, B
    // known and B, A reported, the fronts differ and B is announced as primary.
    if (!next.empty() && (screens_.empty() || screens_.front() != next.front()))
        QWindowSystemInterface::handlePrimaryScreenChanged(next.front());
    // Walks a copy because the loop erases from screens_. A screen leaves the list before Qt is
    // told, since handleScreenRemoved() destroys it.
    for (Screen *s : std::vector<Screen *>(screens_))
        if (std::find(next.begin(), next.end(), s) == next.end()) {
            screens_.erase(std::find(screens_.begin(), screens_.end(), s));
            QWindowSystemInterface::handleScreenRemoved(s);
        }
    // Both lists now hold the same screens; this adopts the server's order, primary first.
    screens_ = next;
}

// ---- what the server pushes ----

void WindowSystem::received(SimDesktop::Op op, std::string payload) {
    // A missing field or wrong type throws while decoding; catching it here costs that one message
    // and lets the next be handled.
    try {
        switch (op) {
        case SimDesktop::Op::Delivered:
            deliver(SimDesktop::DeliveredEvent::decode(payload));
            break;
        case SimDesktop::Op::Notice: {
            const auto body = SimDesktop::decodeValuePayload(payload);
            notice(body.at("name").get<std::string>(), body);
            break;
        }
        case SimDesktop::Op::Workspace:
            workspace(SimDesktop::decodeValuePayload(payload));
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        logFailure("a message from the desktop was not understood", e.what());
    }
}

// Names not listed here are ignored, as are window notices whose number is not in the map.
void WindowSystem::notice(const std::string &name, const nlohmann::json &body) {
    namespace Wire = SimDesktop::WindowWire;
    if (name == Wire::WindowChanged) {
        if (Window *w = window(body.at("windowId").get<std::uint32_t>()))
            w->serverChanged(body);
    } else if (name == Wire::KeyWindowChanged) {
        keyWindowChanged(body.at("windowId").get<std::uint32_t>(), body.at("key").get<bool>());
    } else if (name == "windowCloseRequested") {
        if (Window *w = window(body.at("windowId").get<std::uint32_t>()))
            QWindowSystemInterface::handleCloseEvent(w->window());
    } else if (name == "screensChanged") {
        refreshScreens();
    } else if (name == SimDesktop::DragWire::Notice) {
        drags_->step(body);
    } else if (name == "appearanceChanged") {
        systemAppearanceChanged(body.at("appearance") == "dark" ? Appearance::dark : Appearance::light);
    } else if (name == SimDesktop::PasteboardChanged) {
        if (pasteboardObserver_)
            pasteboardObserver_(body.at("changeCount").get<std::uint64_t>());
    } else if (name == "grabEnded") {
        if (Window *w = window(body.at("windowId").get<std::uint32_t>()))
            w->grabEnded();
    }
}

void WindowSystem::workspace(const nlohmann::json &body) {
    const std::string name = body.at("name").get<std::string>();
    if (name == "didBecomeActive")
        QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive);
    else if (name == "didResignActive")
        QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive);
}

// A loss counts only for the recorded key window. If key passes from 5 to 7 and the gain for 7
// arrives first, the later loss for 5 finds 7 recorded and does not deactivate it.
void WindowSystem::keyWindowChanged(std::uint32_t windowId, bool key) {
    if (key) {
        keyWindow_ = windowId;
        if (Window *w = window(windowId))
            QWindowSystemInterface::handleWindowActivated(w->window(), Qt::ActiveWindowFocusReason);
    } else if (keyWindow_ == windowId) {
        keyWindow_ = 0;
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
    }
}

// Rebuilds the application event from the wire event and adds what travels beside it: window
// number, repeat flag and, for key events, the characters. An event that cannot be converted is
// dropped.
void WindowSystem::deliver(const SimDesktop::DeliveredEvent &delivered) {
    auto event = SystemValues::AppEvent::from(delivered.event, nullptr);
    if (!event)
        return;
    event->windowNumber = delivered.windowId;
    event->isARepeat = delivered.isARepeat;
    if (event->type == SimDesktop::EventType::KeyDown || event->type == SimDesktop::EventType::KeyUp) {
        event->characters = delivered.characters;
        event->charactersIgnoringModifiers = delivered.charactersIgnoringModifiers;
    }
    // Scroll, key and modifier events leave the remembered pointer position alone; the other types
    // update it.
    if (delivered.event.type != SimDesktop::EventType::ScrollWheel &&
        delivered.event.type != SimDesktop::EventType::KeyDown &&
        delivered.event.type != SimDesktop::EventType::KeyUp &&
        delivered.event.type != SimDesktop::EventType::FlagsChanged)
        pointer_ = QPointF(delivered.event.location.x, delivered.event.location.y);
    Window *target = window(delivered.windowId);
    // The event is dispatched even without a matching window, with a null target.
    dispatchAppEvent(target ? target->window() : nullptr, *event, delivered.event);
}

// The reply's content is unused; only its place in the stream matters. After a failure the
// messages already queued are still processed.
void WindowSystem::sync() {
    try {
        // The reply comes after everything the server sent before it, which the reader has
        // queued for this thread by then.
        client_.request(SimDesktop::Op::FrontApp);
    } catch (const std::exception &e) {
        logFailure("sync failed", e.what());
    }
    // Runs the queued received() calls now instead of on the next loop turn. This must precede the
    // flush, because those calls are what queue further Qt window-system events.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QWindowSystemInterface::flushWindowSystemEvents();
}

} // namespace SimDesktopQt
