#pragma once

#include "Platform/Desktop.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace SimDesktop {
class Client;
struct AppCommand;
} // namespace SimDesktop

namespace Platform {
class ProcessTools;
class SystemClock;
} // namespace Platform

namespace Platform::Simulated {

class ClientEventSystem;
class ClientWorkspace;
class ClientDisplays;
class ClientInputSources;
class ClientPreferences;
class ClientActivities;
class ClientDarwinNotifications;
class ClientLogging;
class SessionPaths;
class SessionNetworkSettings;
class ClientFileCoordination;
class ClientTrust;
class ClientSystemSettings;
class ClientAccessibility;
class ClientHid;
class ClientWindowList;
class ClientLoginItems;
class ClientStatusBar;
class ClientDockTile;
class ClientDeviceNotifications;
class SessionAlerts;
class SessionFilePanels;
class SessionBundles;
class ClientGlobalMonitors;
class ClientApplicationRequests;

// The real desktop: this process's connection to the session's desktop server. One app connection
// carries queries, posts and notifications (its reader thread hands workspace and display news to
// the main thread, Darwin notifications straight to their observers); every tap has a connection
// of its own. Calls from any thread; a query that gets no answer within 2 s fails. When the server
// goes away calls fail and taps turn invalid; the next call reconnects to a server on the same
// socket.
class DesktopClient : public Desktop {
public:
    struct Options {
        // The identity this process registers with; empty: the enclosing bundle's identifier, else
        // the executable's name.
        std::string bundleIdentifier;
        std::string name;
        std::optional<ActivationPolicy> activationPolicy;
        // Empty: $SIMDESK_SOCKET, else a private default session is started.
        std::string socketPath;
        // The executable whose enclosing bundle is the main bundle; empty: this process's own. (A
        // process that acts for a bundle it does not run from, such as a test of the program.)
        std::filesystem::path executable;
        // False for a process that shows nothing (the update helper, the archive verification): it
        // joins the session as a tool, so the desktop never lists it as running, gives it no Dock
        // tile and never activates it.
        bool application = true;
    };

    // Options for the process-wide desktop; effective only before its first use.
    static void configure(Options options);
    // The backend's one process-wide desktop (what an entry point installs, and the connection the
    // Qt platform plugin shares); connects on first use. Throws `Base::Error` when no desktop can
    // be reached or started.
    static DesktopClient &shared();

    explicit DesktopClient(Options options);
    ~DesktopClient() override;
    DesktopClient(const DesktopClient &) = delete;
    DesktopClient &operator=(const DesktopClient &) = delete;

    EventSystem &events() override;
    Workspace &workspace() override;
    Displays &displays() override;
    InputSources &inputSources() override;
    Preferences &preferences() override;
    Tools &tools() override;
    Activities &activities() override;
    DarwinNotifications &notifications() override;
    Logging &logging() override;
    Paths &paths() override;
    Trust &trust() override;
    SystemSettings &settings() override;
    Clock &clock() override;
    Accessibility *accessibility() override;
    Hid *hid() override;
    WindowList *windowList() override;
    LoginItems *loginItems() override;
    StatusBar *statusBar() override;
    DockTile *dockTile() override;
    DeviceNotifications *deviceNotifications() override;
    GlobalMonitors *globalMonitors() override;
    FileCoordination *fileCoordination() override;
    NetworkSettings *networkSettings() override;
    // Served by the Qt face of the backend, which installs them (`usePlatform`).
    LocalMonitors *localMonitors() override;
    static void setLocalMonitors(std::shared_ptr<LocalMonitors> monitors);
    OwnWindows *ownWindows() override;
    [[noreturn]] void endProcess(int status) override;
    static void setOwnWindows(std::shared_ptr<OwnWindows> windows);
    Pasteboard *pasteboard() override;
    static void setPasteboard(std::shared_ptr<Pasteboard> pasteboard);
    const SystemPaths &systemPaths() override { return *systemPaths_; }
    Alerts &alerts() override;
    FilePanels &filePanels() override;
    Bundles &bundles() override;
    ApplicationRequests &applicationRequests() override;

    // The connection (each area of the backend holds its protocol area's client on it), reconnected
    // first when the server went away (at most every 0.5 s; every call through it does the same).
    // Throws `SimDesktop::ClientError` when no server answers.
    SimDesktop::Client &client();
    pid_t ownPid() const { return ownPid_; }
    const std::string &ownBundleIdentifier() const { return bundleIdentifier_; }
    // Queues the launch report for the application's first loop turn; nothing without one yet.
    void reportFinishedLaunchingOnFirstTurn();

private:
    void installHandlers();
    // Menu-bar notices; false when `name` is none of them.
    bool menuBarNotice(const std::string &name, const nlohmann::json &body);
    // Commands of the desktop to this application.
    void appCommand(const SimDesktop::AppCommand &command);

    std::unique_ptr<SimDesktop::Client> client_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string bundleIdentifier_;
    bool application_ = true;
    pid_t ownPid_ = 0;
    std::optional<SystemPaths> systemPaths_;

    std::unique_ptr<ClientEventSystem> events_;
    std::unique_ptr<ClientWorkspace> workspace_;
    std::unique_ptr<ClientDisplays> displays_;
    std::unique_ptr<ClientInputSources> inputSources_;
    std::unique_ptr<ClientPreferences> preferences_;
    std::unique_ptr<ProcessTools> tools_;
    std::unique_ptr<ClientActivities> activities_;
    std::unique_ptr<ClientDarwinNotifications> notifications_;
    std::unique_ptr<ClientLogging> logging_;
    std::unique_ptr<SessionPaths> paths_;
    std::unique_ptr<SessionNetworkSettings> networkSettings_;
    std::unique_ptr<ClientTrust> trust_;
    std::unique_ptr<ClientSystemSettings> settings_;
    std::unique_ptr<SystemClock> clock_;
    std::unique_ptr<SessionAlerts> alerts_;
    std::unique_ptr<SessionFilePanels> filePanels_;
    std::unique_ptr<SessionBundles> bundles_;
    std::filesystem::path executable_;
    // Made on first use.
    std::mutex areaMutex_;
    std::shared_ptr<ClientAccessibility> accessibility_;
    std::shared_ptr<ClientHid> hid_; // its own connection to the same session
    std::shared_ptr<ClientWindowList> windowList_;
    std::shared_ptr<ClientLoginItems> loginItems_;
    std::shared_ptr<ClientStatusBar> statusBar_;
    std::shared_ptr<ClientDockTile> dockTile_;
    std::shared_ptr<ClientDeviceNotifications> deviceNotifications_;
    std::shared_ptr<ClientGlobalMonitors> globalMonitors_;
    std::shared_ptr<ClientApplicationRequests> applicationRequests_;
    std::shared_ptr<ClientFileCoordination> fileCoordination_;
};

} // namespace Platform::Simulated
