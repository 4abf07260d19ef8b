/*
 * Connects the process to the desktop session and builds the platform areas on that connection.
 * The constructor registers first, then works out the session's folders, creates the fixed areas
 * and only then installs the handlers that route incoming messages to them. Other areas are made
 * on first request under `areaMutex_`, because a program may never need them. A queued call
 * reports the finished launch once the event loop turns, and destruction closes the connection
 * before the areas go.
 */
#include "Platform/SimDesktop/DesktopClient.h"

#include "Platform/ProcessTools.h"
#include "Platform/SimDesktop/ClientAccessibility.h"
#include "Platform/SimDesktop/ClientActivities.h"
#include "Platform/SimDesktop/ClientApplicationRequests.h"
#include "Platform/SimDesktop/ClientDarwinNotifications.h"
#include "Platform/SimDesktop/ClientDeviceNotifications.h"
#include "Platform/SimDesktop/ClientDisplays.h"
#include "Platform/SimDesktop/ClientDockTile.h"
#include "Platform/SimDesktop/ClientEventSystem.h"
#include "Platform/SimDesktop/ClientFileCoordination.h"
#include "Platform/SimDesktop/ClientGlobalMonitors.h"
#include "Platform/SimDesktop/ClientHid.h"
#include "Platform/SimDesktop/ClientInputSources.h"
#include "Platform/SimDesktop/ClientLogging.h"
#include "Platform/SimDesktop/ClientLoginItems.h"
#include "Platform/SimDesktop/ClientPreferences.h"
#include "Platform/SimDesktop/ClientStatusBar.h"
#include "Platform/SimDesktop/ClientSystemSettings.h"
#include "Platform/SimDesktop/ClientTrust.h"
#include "Platform/SimDesktop/ClientWindowList.h"
#include "Platform/SimDesktop/ClientWorkspace.h"
#include "Platform/SimDesktop/SessionAlerts.h"
#include "Platform/SimDesktop/SessionBundles.h"
#include "Platform/SimDesktop/SessionFilePanels.h"
#include "Platform/SimDesktop/SessionNetworkSettings.h"
#include "Platform/SimDesktop/SessionPaths.h"
#include "Platform/SystemClock.h"

#include "Base/Error.h"
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ProcessEnding.h"
#include "SimDesktop/Protocol/Bundle.h"

#include <QCoreApplication>

#include <cstdlib>

namespace Platform::Simulated {

using SimDesktop::ClientError;
using namespace std::chrono_literals;

namespace {

// Guards both variables below. `shared()` holds it while the desktop is constructed, so nothing
// the constructor runs may call `shared()` or `configure()`: the mutex is not recursive.
std::mutex sharedMutex;
DesktopClient::Options sharedOptions;
DesktopClient *sharedDesktop = nullptr;

// A desktop made before the application object reports its launch once that object exists.
void reportSharedLaunch() {
    std::lock_guard lock(sharedMutex);
    if (sharedDesktop)
        sharedDesktop->reportFinishedLaunchingOnFirstTurn();
}
// Qt runs this while the application object is being constructed. If the shared desktop is made
// later, this finds none and the constructor's own call queues the report instead.
Q_COREAPP_STARTUP_FUNCTION(reportSharedLaunch)

std::filesystem::path ownExecutable() {
    std::error_code ec;
    // The error-code overload does not throw on failure; the caller gets an empty path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

// The identity to register with: the enclosing bundle's identifier, else the executable's name.
std::string defaultBundleIdentifier() {
    const auto executable = ownExecutable();
    if (const auto bundle = SimDesktop::Bundle::enclosingBundle(executable)) {
        try {
            // A bundle rejected with `invalid_argument` falls through to the file name, so an
            // executable at /opt/demo/bin/tool registers as "tool". Other exceptions pass to the
            // caller.
            return SimDesktop::Bundle::open(*bundle, false).identifier;
        } catch (const std::invalid_argument &) {
        }
    }
    return executable.filename().string();
}

std::string environment(const char *name) {
    // An unset variable and one set to nothing both come back as an empty string, so callers need
    // only test `empty()`.
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

void DesktopClient::configure(Options options) {
    std::lock_guard lock(sharedMutex);
    // Only stored here; the options are read once, when `shared()` constructs the desktop.
    sharedOptions = std::move(options);
}

DesktopClient &DesktopClient::shared() {
    std::lock_guard lock(sharedMutex);
    // If the constructor throws, the pointer stays null and the next call tries again with the
    // same options.
    if (!sharedDesktop)
        sharedDesktop = new DesktopClient(sharedOptions); // lives as long as the process
    return *sharedDesktop;
}

DesktopClient::DesktopClient(Options options) : application_(options.application) {
    executable_ = options.executable.empty() ? ownExecutable() : options.executable;
    bundleIdentifier_ =
        options.bundleIdentifier.empty() ? defaultBundleIdentifier() : options.bundleIdentifier;
    // Folders from the environment only when the session itself came from the environment.
    const bool inSession = options.socketPath.empty() && !environment("SIMDESK_SOCKET").empty();
    // Declared outside the `try` because the folder lookup below still reads it.
    nlohmann::json status;
    try {
        SimDesktop::Client::Options clientOptions;
        clientOptions.socketPath = options.socketPath;
        clientOptions.role = application_ ? SimDesktop::Role::App : SimDesktop::Role::Tool;
        clientOptions.bundleId = bundleIdentifier_;
        clientOptions.reconnectOnUse = true;
        client_ = std::make_unique<SimDesktop::Client>(clientOptions);
        std::optional<SimDesktop::ActivationPolicy> policy;
        // Converted by number, so the two enumerations must keep the same values for the same
        // policies.
        if (options.activationPolicy)
            policy = static_cast<SimDesktop::ActivationPolicy>(*options.activationPolicy);
        // An application takes the pid from its registration's answer; a tool does not register as
        // an application and uses the connection's own pid.
        ownPid_ = application_ ? client_->registerApp(bundleIdentifier_, options.name, policy).pid
                               : client_->ownPid();
        // The workspace's notices reach applications only: a tool asks each time.
        if (application_)
            client_->keepTable();
        status = client_->status();
    } catch (const ClientError &error) {
        // Callers see a single error type whichever library failed: code 1 for no connection, code
        // 2 for an answer that could not be read as expected.
        throw Base::Error("Platform", 1, std::string("The desktop is not reachable: ") + error.what());
    } catch (const nlohmann::json::exception &error) {
        throw Base::Error("Platform", 2, std::string("The desktop answered unexpectedly: ") + error.what());
    }

    // A process started inside a session has the session's folders in its environment; one that
    // started the session itself learns them from the session.
    const std::string root = status.value("root", environment("SIMDESK_ROOT"));
    // With SIMDESK_SOCKET set and no explicit socket path, HOME wins and the session's "home" only
    // fills in when HOME is empty. With an explicit socket path HOME is ignored, since it may
    // belong to a different environment than the session connected to.
    std::string home = inSession ? environment("HOME") : status.value("home", std::string());
    std::string temporary = inSession ? environment("TMPDIR") : std::string();
    if (home.empty())
        home = status.value("home", std::string());
    // TMPDIR wins inside a session, otherwise the layout's "tmp" is used. The type check comes
    // first because `value` throws on JSON that is not an object. The result stays empty if
    // neither gives a folder.
    if (temporary.empty() && status.contains("layout") && status["layout"].is_object())
        temporary = status["layout"].value("tmp", std::string());
    // Must be filled before the areas below, several of which are handed a reference to it.
    systemPaths_.emplace(root);

    // Each area gets the clients of the protocol areas it speaks, all on the one connection.
    SimDesktop::Client &client = *client_;
    displays_ = std::make_unique<ClientDisplays>(client, client);
    inputSources_ = std::make_unique<ClientInputSources>(client);
    // Takes references to the displays and input sources, so those two have to be created first.
    events_ = std::make_unique<ClientEventSystem>(client, *displays_, *inputSources_);
    workspace_ = std::make_unique<ClientWorkspace>(client, *systemPaths_, ownPid_, bundleIdentifier_);
    preferences_ = std::make_unique<ClientPreferences>(client, bundleIdentifier_);
    // The socket path is read from the client, not from the options, where it may be empty because
    // the client chose the socket itself.
    tools_ = std::make_unique<ProcessTools>(
        *systemPaths_, std::map<std::string, std::string>{{"SIMDESK_SOCKET", client_->socketPath()},
                                                          {"SIMDESK_ROOT", root}});
    activities_ = std::make_unique<ClientActivities>(client);
    notifications_ = std::make_unique<ClientDarwinNotifications>(client);
    logging_ = std::make_unique<ClientLogging>(client);
    paths_ = std::make_unique<SessionPaths>(home, temporary);
    networkSettings_ = std::make_unique<SessionNetworkSettings>(root);
    trust_ = std::make_unique<ClientTrust>(client);
    settings_ = std::make_unique<ClientSystemSettings>(client, client);
    clock_ = std::make_unique<SystemClock>();
    alerts_ = std::make_unique<SessionAlerts>(client);
    filePanels_ = std::make_unique<SessionFilePanels>(client, *systemPaths_);
    bundles_ = std::make_unique<SessionBundles>(*systemPaths_, executable_);
    // Comes after every area above exists, because the handlers dereference those pointers without
    // a check and may run on the reader thread as soon as they are set.
    installHandlers();
    reportFinishedLaunchingOnFirstTurn();
}

// The system's "finished launching" comes when the program's event loop first turns: a workspace
// launch of this program completes (and activates it) then, not when it merely connected.
void DesktopClient::reportFinishedLaunchingOnFirstTurn() {
    auto *application = QCoreApplication::instance();
    // Tools never report a launch. Without an application object there is no loop to queue on, and
    // the startup function calls again for the shared desktop.
    if (!application || !application_)
        return;
    // The queued call captures a raw `this`. `alive_` is released with the desktop, so a call that
    // runs after destruction finds the weak pointer expired and returns without touching it.
    std::weak_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        application,
        [this, alive] {
            if (!alive.lock())
                return;
            try {
                client().finishedLaunching();
            } catch (const ClientError &) {
                // The desktop is gone; a later one never launched this process.
            }
        },
        Qt::QueuedConnection);
}

// `client_` is the first member declared, so by default it would be destroyed last, after the
// areas its handlers use; hence the explicit reset.
DesktopClient::~DesktopClient() {
    // The connection (and its reader thread) goes first, so no handler runs on a dying area.
    client_.reset();
}

void DesktopClient::installHandlers() {
    client_->setDarwinHandler([this](const std::string &name) { notifications_->received(name); });
    client_->setWorkspaceHandler([this](const SimDesktop::WorkspaceNotification &notification) {
        workspace_->received(notification);
    });
    // Fields are checked for presence and type before `get`, which would throw on a mismatch. A
    // known notice with a malformed body therefore falls through to `menuBarNotice`, whose result
    // is ignored.
    client_->setNoticeHandler([this](const std::string &name, const nlohmann::json &body) {
        if (name == "screensChanged")
            displays_->arrangementChanged();
        else if (name == "eventCreateFail" && body.is_object() &&
                 body.value("kind", nlohmann::json()).is_string() &&
                 body.value("count", nlohmann::json()).is_number_integer())
            events_->failCreations(body["kind"].get<std::string>(), body["count"].get<int>());
        else if (name == "preferencesChanged" && body.is_object() && body.contains("domain") &&
                 body["domain"].is_string())
            preferences_->changed(body["domain"].get<std::string>());
        else
            menuBarNotice(name, body);
    });
    client_->setAppCommandHandler([this](const SimDesktop::AppCommand &command) { appCommand(command); });
    client_->setMonitorHandler([this](const SimDesktop::DeliveredEvent &delivered) {
        // The cast holds because `globalMonitors()` only ever puts a ClientGlobalMonitors in that
        // slot. The call creates the area if no one has asked for it yet.
        static_cast<ClientGlobalMonitors *>(globalMonitors())->received(delivered.event);
    });
}

SimDesktop::Client &DesktopClient::client() {
    client_->reconnectIfGone();
    // Reconnecting keeps the same Client object, so references the areas already hold stay valid.
    return *client_;
}

void DesktopClient::appCommand(const SimDesktop::AppCommand &command) {
    if (command.command == "quit" || command.command == "openDocuments") {
        // Creates the area when needed, so a quit or open command that arrives before the program
        // has asked for it still reaches an object. A "reopen" below uses only a tile that already
        // exists.
        auto &requests = static_cast<ClientApplicationRequests &>(applicationRequests());
        if (command.command == "quit")
            requests.quit();
        else
            requests.openDocuments(command.urls);
        return;
    }
    if (command.command != "reopen")
        return;
    // The pointer is copied under the lock and used after it is released: the copy keeps the tile
    // alive, and code run by `reopen` can ask for other areas without deadlocking on `areaMutex_`.
    std::shared_ptr<ClientDockTile> tile;
    {
        std::lock_guard lock(areaMutex_);
        tile = dockTile_;
    }
    // Without the tile nobody observes.
    if (tile)
        tile->reopen(command.hasVisibleWindows);
}

bool DesktopClient::menuBarNotice(const std::string &name, const nlohmann::json &body) {
    std::shared_ptr<ClientStatusBar> bar;
    {
        std::lock_guard lock(areaMutex_);
        bar = statusBar_;
    }
    // False as well when no status bar has been made yet, whatever the notice's name.
    return bar && bar->received(name, body);
}

// ---- areas made on first use ----

namespace {

// The area in `slot`, made by `make` under `mutex` when there is none yet.
template <class Area, class Make>
Area *madeOnce(std::mutex &mutex, std::shared_ptr<Area> &slot, Make &&make) {
    // Held while `make` runs, so `make` must not request another area that uses this mutex. If it
    // throws, the slot stays empty and the next call tries again. The raw pointer returned stays
    // valid while the slot holds the area.
    std::lock_guard lock(mutex);
    if (!slot)
        slot = make();
    return slot.get();
}

} // namespace

Accessibility *DesktopClient::accessibility() {
    return madeOnce(areaMutex_, accessibility_,
                    [&] { return std::make_shared<ClientAccessibility>(*client_, ownPid_); });
}

Hid *DesktopClient::hid() {
    {
        std::lock_guard lock(areaMutex_);
        if (hid_)
            return hid_.get();
    }
    // Connecting may take up to the client's deadline; other areas stay reachable meanwhile.
    std::shared_ptr<ClientHid> made;
    try {
        // Goes through `client()`, so a lost connection is restored before the socket path is
        // used.
        made = std::make_shared<ClientHid>(client().socketPath());
    } catch (const ClientError &) {
        return nullptr; // no desktop now; asked again next time
    }
    std::lock_guard lock(areaMutex_);
    // Two threads may both have connected in the meantime. The first to get here fills the slot;
    // the other's object is dropped on return and both callers receive the same area.
    if (!hid_)
        hid_ = std::move(made);
    return hid_.get();
}

WindowList *DesktopClient::windowList() {
    return madeOnce(areaMutex_, windowList_, [&] { return std::make_shared<ClientWindowList>(*client_); });
}

LoginItems *DesktopClient::loginItems() {
    return madeOnce(areaMutex_, loginItems_, [&] { return std::make_shared<ClientLoginItems>(*client_); });
}

StatusBar *DesktopClient::statusBar() {
    return madeOnce(areaMutex_, statusBar_, [&] { return std::make_shared<ClientStatusBar>(*client_); });
}

DockTile *DesktopClient::dockTile() {
    return madeOnce(areaMutex_, dockTile_, [&] { return std::make_shared<ClientDockTile>(*client_); });
}

DeviceNotifications *DesktopClient::deviceNotifications() {
    // Given the socket path and not the shared client, unlike most areas made here.
    return madeOnce(areaMutex_, deviceNotifications_,
                    [&] { return std::make_shared<ClientDeviceNotifications>(client_->socketPath()); });
}

GlobalMonitors *DesktopClient::globalMonitors() {
    return madeOnce(areaMutex_, globalMonitors_,
                    [&] { return std::make_shared<ClientGlobalMonitors>(*client_); });
}

ApplicationRequests &DesktopClient::applicationRequests() {
    // Needs no connection, and `make_shared` never yields null, so a reference can be returned.
    return *madeOnce(areaMutex_, applicationRequests_,
                     [] { return std::make_shared<ClientApplicationRequests>(); });
}

FileCoordination *DesktopClient::fileCoordination() {
    return madeOnce(areaMutex_, fileCoordination_,
                    [&] { return std::make_shared<ClientFileCoordination>(systemPaths_->root()); });
}

// ---- areas made with the desktop ----

EventSystem &DesktopClient::events() {
    // Needs no null check, here or in the accessors below: the constructor either fills these
    // pointers or throws.
    return *events_;
}
Workspace &DesktopClient::workspace() {
    return *workspace_;
}
Displays &DesktopClient::displays() {
    return *displays_;
}
InputSources &DesktopClient::inputSources() {
    return *inputSources_;
}
Preferences &DesktopClient::preferences() {
    return *preferences_;
}
Tools &DesktopClient::tools() {
    return *tools_;
}
Activities &DesktopClient::activities() {
    return *activities_;
}
DarwinNotifications &DesktopClient::notifications() {
    return *notifications_;
}
Logging &DesktopClient::logging() {
    return *logging_;
}
Bundles &DesktopClient::bundles() {
    return *bundles_;
}

Paths &DesktopClient::paths() {
    return *paths_;
}

NetworkSettings *DesktopClient::networkSettings() {
    // Set by the constructor too, so not null here although the interface returns a pointer.
    return networkSettings_.get();
}

Alerts &DesktopClient::alerts() {
    return *alerts_;
}

FilePanels &DesktopClient::filePanels() {
    return *filePanels_;
}
Trust &DesktopClient::trust() {
    return *trust_;
}
SystemSettings &DesktopClient::settings() {
    return *settings_;
}
Clock &DesktopClient::clock() {
    return *clock_;
}

void DesktopClient::endProcess(int status) {
    // Must not return, since `endProcess` is declared `[[noreturn]]`.
    SimDesktop::ProcessEnding::now(status);
}

} // namespace Platform::Simulated
