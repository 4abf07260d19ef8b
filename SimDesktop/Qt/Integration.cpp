/*
 * Ties Qt's platform interface to one desktop session. The constructor obtains the shared
 * connection and builds the window system on it, and windows, clipboard, theme and modifier
 * queries then work through that object. Fonts and clipboard are created on first request from
 * const methods, which is why their members are mutable.
 */
#include "SimDesktop/Qt/Integration.h"

#include "SimDesktop/Qt/BackingStore.h"
#include "SimDesktop/Qt/Clipboard.h"
#include "SimDesktop/Qt/KeyMapping.h"
#include "SimDesktop/Qt/SessionClient.h"
#include "SimDesktop/Qt/Theme.h"
#include "SimDesktop/Qt/Window.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"

#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <QtGui/private/qgenericunixfontdatabase_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace SimDesktopQt {

namespace {

// Ends the process with status 1. Because it never returns, sessionClient() needs no value after
// its catch block.
[[noreturn]] void unreachable(const char *why) {
    std::fprintf(stderr, "simdesktop: no simulated desktop session: %s\n", why);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

SimDesktop::Client &sessionClient() {
    try {
        return SessionClient::get();
    } catch (const std::exception &e) {
        unreachable(e.what());
    }
}

} // namespace

// The connection is fetched before the WindowSystem is built, so a failure exits before any window
// state exists.
Integration::Integration() : system_(std::make_unique<WindowSystem>(sessionClient())) {}

Integration::~Integration() = default;

void Integration::initialize() {
    // Deliveries are applied at once on the GUI thread, so the raw event stays readable during
    // dispatch and nothing is reordered behind Qt's own queue.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    system_->refreshScreens();
}

// Whatever is not listed is refused without asking the base class; OpenGL, for one, is answered
// with false.
bool Integration::hasCapability(Capability capability) const {
    switch (capability) {
    case ThreadedPixmaps:
    case MultipleWindows:
    case NonFullScreenWindows:
        return true;
    default:
        return false;
    }
}

QPlatformWindow *Integration::createPlatformWindow(QWindow *window) const {
    return new Window(window, *system_);
}

QPlatformBackingStore *Integration::createPlatformBackingStore(QWindow *window) const {
    return new BackingStore(window);
}

QAbstractEventDispatcher *Integration::createEventDispatcher() const {
    return createUnixEventDispatcher();
}

QPlatformFontDatabase *Integration::fontDatabase() const {
    if (!fonts_)
        fonts_ = std::make_unique<QGenericUnixFontDatabase>();
    return fonts_.get();
}

QPlatformClipboard *Integration::clipboard() const {
    if (!clipboard_) {
        auto clipboard = std::make_unique<Clipboard>(system_->client());
        // The observer keeps a bare pointer. It stays valid across the move below, which hands
        // over ownership without moving the Clipboard itself.
        system_->setPasteboardObserver([of = clipboard.get()](std::uint64_t count) { of->changed(count); });
        clipboard_ = std::move(clipboard);
    }
    return clipboard_.get();
}

QStringList Integration::themeNames() const {
    // Has to match the name createPlatformTheme accepts, or Qt would get no theme from it.
    return {QStringLiteral("simdesktop")};
}

QPlatformTheme *Integration::createPlatformTheme(const QString &name) const {
    if (name != QLatin1String("simdesktop"))
        return nullptr;
    // Qt takes ownership of the returned theme; the window system is given the same pointer.
    auto *theme = new Theme(Theme::sessionSettings());
    system_->setTheme(theme);
    return theme;
}

QVariant Integration::styleHint(StyleHint hint) const {
    // The press that dismisses a popup is consumed, as on the original platform: it must not also
    // act on whatever lies below.
    if (hint == ReplayMousePressOutsidePopup)
        return false;
    return QPlatformIntegration::styleHint(hint);
}

// Asks the server for the current state instead of relying on the last event delivered. A held
// Command yields ControlModifier; a failed request counts as no modifiers, so no exception escapes
// into Qt.
Qt::KeyboardModifiers Integration::queryKeyboardModifiers() const {
    try {
        return KeyMapping::modifiers(
            system_->client().sourceFlagsState(SimDesktop::SourceState::CombinedSession));
    } catch (const std::exception &) {
        return Qt::NoModifier;
    }
}

} // namespace SimDesktopQt
