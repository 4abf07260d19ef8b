/*
 * Ties a Qt program to the simulated desktop as a test fixture: it records delivered events and
 * window frames, answers app commands, and exchanges request, state and picture files through an
 * output folder. News from elsewhere is brought to the GUI thread first: reader-thread handlers
 * and file watchers post queued calls, and signals pass through a pipe. The histories and
 * `received_` therefore need no lock. Window changes go through `stateChanged`, which gathers them
 * into one publication. `prepare` has to run before the constructor, which listens for signals
 * only if the pipe already exists.
 */
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "SimDesktop/AppKit/EventRecord.h"
#include "SimDesktop/AppKit/RequestWatcher.h"
#include "SimDesktop/AppKit/StateFile.h"
#include "SimDesktop/Qt/Capture.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "SimDesktop/Client/Client.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace SimDesktopAppKitQt {

namespace {

// SIGTERM and SIGINT end up as a byte on this pipe, read on the GUI thread.
int signalPipe[2] = {-1, -1};

// Restricted to `write`, which is async-signal-safe. The pipe does not block, so when it is full
// the byte is lost, and that does no harm: the bytes already in it wake the notifier.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// The connection's reader thread hands its news to the application through this pointer, which
// the destructor clears under the same lock.
std::mutex relayMutex;
FixtureApplication *relayTarget = nullptr;

void complain(const std::string &message) {
    std::cerr << "fixture: " << message << std::endl;
}

} // namespace

// One watched window with its frames. It is held by unique_ptr in `watched_`, so the address
// captured by the settle timer stays the same when the vector grows. The QPointers become null
// when Qt deletes the widget or window.
struct FixtureApplication::Watched {
    QPointer<QWidget> widget;
    QPointer<QWindow> window;
    FrameRecording recording = FrameRecording::EveryFrame;
    std::vector<QRect> history;
    QRect last; // the last frame seen, recorded or pending
    QTimer *settler = nullptr;
};

void FixtureApplication::prepare(std::optional<Platform::ActivationPolicy> policy) {
    // The pipe is made once; a later call keeps it and the handlers, and only configures the
    // client again. If it cannot be made, the signals keep the action they had.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Restartable system calls resume after the signal instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    Platform::Simulated::DesktopClient::Options options;
    options.activationPolicy = policy;
    Platform::Simulated::DesktopClient::configure(options);
    Platform::Simulated::usePlatform();
}

FixtureApplication::FixtureApplication(const QStringList &arguments)
    : desktop_(Platform::Simulated::DesktopClient::shared()) {
    // Done before `relayTarget` is set, because it can throw: the destructor would not run, and
    // the pointer would be left to a dead object.
    output_ = chooseOutput(arguments);
    {
        std::lock_guard lock(relayMutex);
        relayTarget = this;
    }
    // The plugin reads deliveries through its own listener; this slot of the connection is free,
    // and a record queued here reaches the GUI thread before the plugin's dispatch of the event.
    client().setDeliveryHandler([](const SimDesktop::DeliveredEvent &delivered) {
        // The queued call runs after this handler has returned, so it carries its own record and
        // no reference to `delivered`.
        nlohmann::json record = SimDesktopAppKit::eventRecord(delivered);
        // Held across the test and the post, so the destructor cannot clear the pointer between
        // them. Calls still queued when the object dies are discarded by Qt, as it is their
        // context object.
        std::lock_guard lock(relayMutex);
        if (relayTarget)
            QMetaObject::invokeMethod(
                relayTarget,
                [target = relayTarget, record = std::move(record)] {
                    target->received_.push_back(record);
                    if (target->onReceived_)
                        target->onReceived_(record);
                },
                Qt::QueuedConnection);
    });
    client().setAppCommandHandler([](const SimDesktop::AppCommand &c) {
        std::lock_guard lock(relayMutex);
        if (relayTarget)
            QMetaObject::invokeMethod(
                relayTarget,
                [target = relayTarget, c] { target->command(c.command, c.hasVisibleWindows, c.urls); },
                Qt::QueuedConnection);
    });
    if (signalPipe[0] >= 0) {
        signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(signals_, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            // Drains the pipe, so several signals in a row make one quit and the notifier does not
            // fire again for old bytes.
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            command("quit", false, {});
        });
    }
}

FixtureApplication::~FixtureApplication() {
    {
        std::lock_guard lock(relayMutex);
        // Cleared before the handlers are removed: should that throw, a handler left in place
        // finds null and does nothing.
        relayTarget = nullptr;
    }
    try {
        client().setDeliveryHandler({});
        client().setAppCommandHandler({});
    } catch (const std::exception &) {
        // The desktop is gone; nothing will call these handlers again.
    }
}

// The first argument wins, then the environment variable, then the stored preference; an empty
// value counts as absent. An unreadable preference is only reported. An empty result is allowed
// and means that no files are exchanged.
std::filesystem::path FixtureApplication::chooseOutput(const QStringList &arguments) {
    std::filesystem::path folder;
    if (arguments.size() > 1 && !arguments[1].isEmpty()) {
        folder = arguments[1].toStdString();
    } else if (const char *env = std::getenv("TAVRIN_VERIFY_OUT"); env && *env) {
        folder = env;
    } else {
        try {
            if (auto value = client().readPreference(bundleIdentifier(), OutputFolderKey))
                if (const auto *text = value->get<std::string>())
                    folder = *text;
        } catch (const std::exception &e) {
            complain(std::string("the defaults could not be read: ") + e.what());
        }
    }
    if (folder.empty())
        return folder;
    // With an error_code a failed lookup returns false, so a missing path ends in the same
    // exception as a plain file.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw std::runtime_error("the output folder " + folder.string() + " is not a folder");
    return folder;
}

Platform::Simulated::DesktopClient &FixtureApplication::desktop() {
    return desktop_;
}

SimDesktop::Client &FixtureApplication::client() {
    return desktop_.client();
}

const std::string &FixtureApplication::bundleIdentifier() const {
    return desktop_.ownBundleIdentifier();
}

pid_t FixtureApplication::pid() const {
    return desktop_.ownPid();
}

// ---- windows ----

void FixtureApplication::watch(QWidget *window, FrameRecording recording, std::chrono::milliseconds settle) {
    auto w = std::make_unique<Watched>();
    w->widget = window;
    w->recording = recording;
    window->winId(); // the native window exists from here on, so its geometry changes reach us
    w->window = window->windowHandle();
    if (recording == FrameRecording::SettledFrames) {
        w->settler = new QTimer(this);
        w->settler->setSingleShot(true);
        w->settler->setInterval(static_cast<int>(settle.count()));
        connect(w->settler, &QTimer::timeout, this, [this, raw = w.get()] { this->settle(*raw); });
    }
    // Both objects are filtered because `eventFilter` takes moves and resizes from the QWindow,
    // but show, hide and state changes from the widget.
    window->installEventFilter(this);
    if (w->window)
        w->window->installEventFilter(this);
    watched_.push_back(std::move(w));
}

std::vector<QRect> FixtureApplication::frameHistory(const QWidget *window) const {
    for (const auto &w : watched_)
        if (w->widget == window)
            return w->history;
    return {};
}

// `last` is kept, so the current frame is not recorded again; the history stays empty until the
// window's frame changes.
void FixtureApplication::resetFrameHistory(const QWidget *window) {
    for (auto &w : watched_)
        if (w->widget == window)
            w->history.clear(); // a burst still settling is taken after the reset: it ends there
    stateChanged();
}

void FixtureApplication::record(Watched &w, bool first) {
    const QRect frame = w.window->geometry();
    // The second of a Move and Resize pair stops here. Going from 100x100 at (0,0) to 200x100 at
    // (10,0) sends both events but makes one entry.
    if (frame == w.last)
        return;
    // Stored before the settle test, because `settle` records whatever `last` holds when the timer
    // fires.
    w.last = frame;
    // `start` on a running timer begins the interval anew: with 40 ms, changes at 0 and 30 ms
    // settle at 70 ms.
    if (w.settler && !first) {
        w.settler->start(); // a burst of changes ends after the settle time
        return;
    }
    w.history.push_back(frame);
    stateChanged();
}

// A burst that ends where it began adds nothing: with a history ending in A, a move to B and
// quickly back to A leaves it as it was.
void FixtureApplication::settle(Watched &w) {
    if (!w.history.empty() && w.history.back() == w.last)
        return;
    w.history.push_back(w.last);
    stateChanged();
}

bool FixtureApplication::eventFilter(QObject *object, QEvent *event) {
    for (auto &w : watched_) {
        if (object == w->window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            // Both come from one change, and the window's geometry is already the whole new frame.
            if (w->window->isVisible())
                record(*w, false);
        } else if (object == w->widget) {
            if (event->type() == QEvent::Show) {
                // `last` is null until a frame has been recorded, so showing the window again
                // later does not take this path.
                if (w->last.isNull() && w->window)
                    record(*w, true); // the frame it opens with is no burst to wait for
                // The widget has not handled its Show yet; the zero timer reports the launch after
                // that. Several windows shown together may queue several calls, of which
                // `finishedLaunching` lets the first through.
                if (!launched_)
                    QTimer::singleShot(0, this, [this] { finishedLaunching(); });
                stateChanged();
            } else if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide) {
                stateChanged();
            }
        }
    }
    // The filter only observes; true would keep the event from its receiver.
    return false;
}

void FixtureApplication::finishedLaunching() {
    if (launched_)
        return;
    // Set before the request, so a failed report is not tried again.
    launched_ = true;
    try {
        client().finishedLaunching();
    } catch (const std::exception &e) {
        complain(std::string("the desktop did not hear the launch end: ") + e.what());
    }
}

// A failure is reported and not thrown, so the fixture carries on without being active.
void FixtureApplication::activate() {
    try {
        client().activate(pid(), true);
    } catch (const std::exception &e) {
        complain(std::string("the application could not activate itself: ") + e.what());
    }
}

// ---- files ----

void FixtureApplication::watchRequest(const std::string &name,
                                      std::function<void(const std::string &content)> callback) {
    if (output_.empty())
        return;
    // Shared by the queued calls, which may still be waiting when the watcher is gone. The watcher
    // calls on its own thread; the queued call moves the work to the GUI thread.
    auto shared = std::make_shared<std::function<void(const std::string &)>>(std::move(callback));
    watchers_.push_back(std::make_unique<SimDesktopAppKit::RequestWatcher>(
        output_, name, [this, shared](const std::string &content) {
            QMetaObject::invokeMethod(
                this, [shared, content] { (*shared)(content); }, Qt::QueuedConnection);
        }));
}

void FixtureApplication::publishState(const std::string &name, std::function<nlohmann::json()> state) {
    if (output_.empty())
        return;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::invalid_argument("a state file is named without \"/\"");
    // A second call with the same name replaces both the file object and its producer. The
    // producer runs anew at each publication, so whatever it captures must live as long as this
    // entry.
    states_[name] = {std::make_unique<SimDesktopAppKit::StateFile>(output_ / name), std::move(state)};
    stateChanged();
}

void FixtureApplication::stateChanged() {
    // Five changes before the event loop runs again lead to one write, holding the state after the
    // fifth.
    if (publishPending_)
        return;
    publishPending_ = true;
    QTimer::singleShot(0, this, [this] { publishNow(); });
}

void FixtureApplication::publishNow() {
    // Cleared before the producers run, so a change they cause schedules another publication and
    // is not swallowed.
    publishPending_ = false;
    // A file that fails is reported, and the remaining ones are still written.
    for (auto &[name, entry] : states_)
        if (!entry.first->publish(entry.second))
            complain("the state file " + name + " could not be written");
}

bool FixtureApplication::capture(QWidget *window, const std::string &name) {
    // Keeps the picture inside the output folder: "a.png" passes, while "../a.png", ".png" and an
    // empty name do not. The test for empty comes first because `front` needs a character.
    const bool bare = !name.empty() && name.find('/') == std::string::npos &&
                      name.find('\0') == std::string::npos && name.front() != '.' && name.size() > 4 &&
                      name.ends_with(".png");
    if (!bare) {
        complain("a picture is named by a bare file name ending in \".png\", not \"" + name + "\"");
        return false;
    }
    if (output_.empty()) {
        complain("no output folder for the picture " + name);
        return false;
    }
    // Without a native window there is no pixel ratio to ask for, so the picture is taken at 1.0.
    const double scale = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    const auto shot = SimDesktopQt::Capture::widget(window, scale);
    if (!shot.ok()) {
        complain("the window could not be captured: " + shot.error);
        return false;
    }
    // QSaveFile replaces the target only in `commit`, so a failed save leaves an earlier picture
    // untouched.
    QSaveFile file(QString::fromStdString((output_ / name).string()));
    if (!file.open(QIODevice::WriteOnly) || !shot.image.save(&file, "PNG") || !file.commit()) {
        complain("the picture " + name + " could not be written");
        return false;
    }
    return true;
}

// ---- life cycle ----

void FixtureApplication::command(const std::string &name, bool hasVisibleWindows,
                                 const std::vector<std::string> &urls) {
    // A signal and the desktop's own quit arrive here alike. Once a quit callback is set, ending
    // the event loop is up to it.
    if (name == "quit") {
        if (onQuit_)
            onQuit_();
        else
            QCoreApplication::quit();
    } else if (name == "openDocuments") {
        if (onOpenDocuments_)
            onOpenDocuments_(urls);
    } else if (name == "reopen") {
        if (onReopen_) {
            onReopen_(hasVisibleWindows);
            return;
        }
        // Without a callback, watched windows that are hidden or minimised are brought back,
        // whatever `hasVisibleWindows` says.
        for (auto &w : watched_)
            if (w->widget && (!w->widget->isVisible() || w->widget->isMinimized())) {
                w->widget->showNormal();
                w->widget->raise();
            }
    }
}

int FixtureApplication::exec() {
    const int status = QCoreApplication::exec();
    // The event loop has ended, so a publication still waiting on its zero timer would not run;
    // this writes the final state directly.
    publishNow();
    return status;
}

} // namespace SimDesktopAppKitQt
