#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Apps.h"
#include "SimDesktop/Server/CodeIdentity.h"
#include "SimDesktop/Server/Connections.h"
#include "SimDesktop/Server/Control.h"
#include "SimDesktop/Server/Displays.h"
#include "SimDesktop/Server/Dock.h"
#include "SimDesktop/Server/Drag.h"
#include "SimDesktop/Server/Logger.h"
#include "SimDesktop/Server/LoginItems.h"
#include "SimDesktop/Server/Loop.h"
#include "SimDesktop/Server/Preferences.h"
#include "SimDesktop/Server/ProcessActivities.h"
#include "SimDesktop/Server/RequestTable.h"
#include "SimDesktop/Server/Router.h"
#include "SimDesktop/Server/RuntimeFolder.h"
#include "SimDesktop/Server/SecureInputHolds.h"
#include "SimDesktop/Server/SessionConfig.h"
#include "SimDesktop/Server/SessionKeyboardLayout.h"
#include "SimDesktop/Server/StatusItems.h"
#include "SimDesktop/Server/Windows.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace SimDesktop {

// The session's one authority: an epoll loop over non-blocking sockets that never waits on a client.
class Server {
public:
    struct Options {
        std::filesystem::path root;
        bool defaultSession = false; // exits when idle
        // The tests' fixture applications in Applications/; a person's own session has none.
        bool fixtureApplications = true;
        std::filesystem::path standInBinary;
    };
    using Clock = std::chrono::steady_clock;

    explicit Server(Options options);
    ~Server();
    // Prepares the root and the sockets; prints nothing. Throws std::runtime_error with the reason.
    void start();
    std::string socketPath() const;
    // Runs until SIGTERM/SIGINT or `shutdown`; returns the exit status.
    int run();
    void requestShutdown() { loop_.stop(); }

    // ---- used by the components ----
    Connection *connection(std::uint64_t token) { return connections_.connection(token); }
    Connection *appConnection(pid_t pid);
    void send(Connection &c, const std::string &frame) { connections_.send(c, frame); }
    void sendValue(Connection &c, Op op, std::uint32_t id, const nlohmann::json &value) {
        connections_.sendValue(c, op, id, value);
    }
    void reply(Connection &c, std::uint32_t id, const nlohmann::json &value) {
        connections_.reply(c, id, value);
    }
    void fail(Connection &c, std::uint32_t id, int code, const std::string &message) {
        connections_.fail(c, id, code, message);
    }
    void broadcastWorkspace(const std::string &name, const AppEntry *app);
    void broadcastNotice(const nlohmann::json &notice, bool appsOnly = false) {
        connections_.broadcastNotice(notice, appsOnly);
    }
    void postDarwin(const std::string &name) { connections_.postDarwin(name); }
    void closeConnection(Connection &c, const std::string &why) { connections_.close(c, why); }

    using TimerId = Loop::TimerId;
    TimerId after(std::chrono::milliseconds delay, std::function<void()> action) {
        return loop_.after(delay, std::move(action));
    }
    void cancel(TimerId id) { loop_.cancel(id); }
    void watchPid(pid_t pid, bool launchedByUs) { loop_.watchPid(pid, launchedByUs); }
    void unwatchPid(pid_t pid);

    SessionConfig &config() { return config_; }
    const std::filesystem::path &root() const { return options_.root; }
    std::filesystem::path home() const;
    std::string userName() const { return userName_; }
    std::map<std::string, std::string> sessionEnvironment() const;
    const std::filesystem::path &standInBinary() const { return options_.standInBinary; }
    Logger &log() { return logger_; }
    Router &router() { return *router_; }
    Apps &apps() { return *apps_; }
    Windows &windows() { return *windows_; }
    LoginItems &loginItems() { return *loginItems_; }
    StatusItems &statusItems() { return *statusItems_; }
    Dock &dock() { return *dock_; }
    Drag &drag() { return *drag_; }
    Displays &displays() { return displays_; }
    Preferences &preferences() { return *preferences_; }
    SessionKeyboardLayout &layout() { return layout_; }
    std::filesystem::path logFolder() const { return options_.root / "private" / "var" / "log"; }
    std::filesystem::path runtimeFolder() const { return runtime_.path(); }

    // ---- system services ----
    bool isTrusted(pid_t pid);
    // With `trust.codeIdentity` on, an entry holding "sha256" also needs the process's image to
    // have that digest, so a rebuilt binary loses the trust its predecessor had.
    bool trustMatches(const nlohmann::json &entry, pid_t pid, const std::string &bundleId,
                      const std::string &path);
    CodeIdentity &codeIdentity() { return codeIdentity_; }
    std::string executableOf(pid_t pid) const;
    std::string bundleIdOf(pid_t pid);
    SecureInputHolds &secureInput() { return secureInput_; }
    void applyConfig(); // after a change of the configuration
    void mirrorDockPreferences();
    std::size_t connectionCount() const { return connections_.count(); }
    nlohmann::json &sessionDictionary() { return sessionDictionary_; }
    nlohmann::json &trustPrompts() { return trustPrompts_; }
    ProcessActivities &activities() { return activities_; }
    Control &control() { return *control_; }

    // Writes into the preference store and tells every client.
    void writePreference(const std::string &domain, const std::string &key,
                         const std::optional<PlistValue> &value);

private:
    void handle(Connection &c, const Frame &f);
    void handleHello(Connection &c, const Frame &f);
    void handleValueRequest(Connection &c, const Frame &f, const nlohmann::json &args);
    void connectionClosed(const Connection &c);
    int nextTimeout() const;
    void onPidExit(pid_t pid);
    void checkIdle();

    Options options_;
    SessionConfig config_;
    std::string userName_;
    RuntimeFolder runtime_;
    Logger logger_;
    Loop loop_;
    Connections connections_{loop_, logger_};
    Displays displays_;
    SessionKeyboardLayout layout_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Apps> apps_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<LoginItems> loginItems_;
    std::unique_ptr<StatusItems> statusItems_;
    std::unique_ptr<Dock> dock_;
    std::unique_ptr<Drag> drag_;
    std::unique_ptr<Control> control_;
    nlohmann::json sessionDictionary_ = nlohmann::json::object();
    nlohmann::json trustPrompts_ = nlohmann::json::array();
    CodeIdentity codeIdentity_;
    RequestTable requests_;
    ProcessActivities activities_;
    SecureInputHolds secureInput_;
    Clock::time_point idleSince_ = Clock::now();
};

} // namespace SimDesktop
