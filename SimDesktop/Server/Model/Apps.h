#pragma once

#include "SimDesktop/Server/Loop/Connection.h"
#include "SimDesktop/Server/Model/Model.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace SimDesktop {

class Loop;
class Connections;
class FileAnswers;
class Logger;
class SessionConfig;
class SessionPaths;
class Router;
class Windows;
class SecureInputHolds;
class Opening;
class StandIns;
struct Bundle;

// The application registry, the frontmost application and activation, launching bundles,
// and the minimal window list; it owns the stand-in supervisor and the opening of URLs.
class Apps {
public:
    Apps(Loop &loop, Connections &connections, FileAnswers &answers, Logger &log, const SessionConfig &config,
         const SessionPaths &paths, Router &router, Windows &windowArea, const SecureInputHolds &secureInput);
    ~Apps();

    // ---- registry ----
    // Throws std::invalid_argument when the claim does not match the process's bundle.
    AppEntry &registerApp(Connection &c, const nlohmann::json &args);
    void connectionClosed(const Connection &c);
    void processExited(pid_t pid);
    AppEntry *byPid(pid_t pid);
    // The application connection of `pid`, null when it has none (or it is closing).
    Connection *connectionOf(pid_t pid);
    // The registered application's, else the one of the bundle enclosing its executable, else
    // what one of its connections claimed; empty when none.
    std::string bundleIdOf(pid_t pid);
    void broadcastWorkspace(const std::string &name, const AppEntry *app);
    // Tells every application that what `app`'s record says changed (a policy, a name, an
    // identifier), so the tables they keep of the running applications stay current.
    void announceChange(const AppEntry &app);
    // A pid as typed, or the pid of the running application with that bundle identifier; throws
    // std::out_of_range when none runs, std::invalid_argument for a malformed number.
    pid_t pidOf(const std::string &who) const;
    const std::vector<AppEntry> &all() const { return apps_; }
    nlohmann::json record(const AppEntry &a) const;
    nlohmann::json recordOf(pid_t pid) const; // null when unknown
    pid_t front() const { return front_; }
    nlohmann::json frontRecord() const;
    std::size_t userAppCount() const;

    // ---- activation ----
    // `requester` is the asking application's pid, 0 when a tool or the user asks.
    bool requestActivation(pid_t pid, bool ignoringOtherApps, pid_t requester = 0);
    void activate(pid_t pid); // unconditionally (server-side causes)
    bool hide(pid_t pid);
    bool unhide(pid_t pid);
    bool terminate(pid_t pid);
    bool forceTerminate(pid_t pid);
    bool setPolicy(pid_t pid, int policy);
    void finishedLaunching(pid_t pid);
    void setPolicyRule(const std::string &who, const std::string &key, const std::string &value);

    // ---- launching and opening ----
    // The bundle is read and started off the loop (it may sit on a share); the answer follows.
    void launch(Connection &c, std::uint32_t requestId, const nlohmann::json &args);
    // Reads the bundle and starts it here. Returns the pid or throws std::invalid_argument with the reason.
    pid_t spawnBundle(const std::filesystem::path &bundle, const std::vector<std::string> &arguments,
                      const std::map<std::string, std::string> &environment);
    // Starts `bundle` and hands it `document` once it has finished launching; throws as spawnBundle.
    void spawnToOpen(const std::filesystem::path &bundle, const std::string &document);
    std::string inSession(const std::string &path) const;
    std::optional<std::filesystem::path> lookupBundle(const std::string &bundleId);
    // A bundle of a running application or one registered, by its identifier: reads no file.
    std::optional<std::filesystem::path> knownBundle(const std::string &bundleId) const;
    // The search of the session's application folders for the bundle: it reads their bundles, so it
    // may wait on a share, and runs on any thread.
    std::function<std::optional<std::filesystem::path>()> folderSearch(const std::string &bundleId) const;
    // A bundle of the session's application folders (or one launched before) that `match` accepts.
    std::optional<std::filesystem::path>
    findBundle(const std::function<bool(const std::filesystem::path &)> &match);
    void registerBundle(const Bundle &bundle);
    void setLaunchHook(const std::string &mode, int count, int delayMs);
    void setExitDelay(const std::string &who, int ms) { exitDelays_[who] = ms; }

    StandIns &standIns() { return *standIns_; }
    Opening &opening() { return *opening_; }

    // ---- windows ----
    std::uint32_t createWindow(pid_t owner, const nlohmann::json &args);
    void updateWindow(pid_t requester, const nlohmann::json &args);
    void closeWindow(pid_t requester, std::uint32_t id);
    void closeWindowsOf(pid_t owner);
    nlohmann::json windowList(std::optional<pid_t> owner) const;
    WindowEntry *window(std::uint32_t id);
    std::vector<WindowEntry> &windowEntries() { return windows_; }
    std::uint64_t nextWindowOrder() { return windowOrder_++; }
    const AppEntry *byPidConst(pid_t pid) const;
    // The topmost visible window under `p` by level, then order; click-through ones skipped.
    WindowEntry *windowAt(const Point &p, bool acceptsMouse);
    WindowEntry *keyWindow(pid_t pid);
    bool hasVisibleWindows(pid_t pid) const;
    void raiseWindowsOf(pid_t pid);

private:
    struct PendingLaunch {
        pid_t pid = 0;
        std::uint64_t connection = 0;
        std::uint32_t requestId = 0;
        bool activates = true;
        std::uint64_t timer = 0;
        std::filesystem::path log; // where its output goes, named when it fails
    };
    struct Policy {
        std::string activate = "accept";
        int acceptAfterMs = 0;
        std::string hide = "accept";
    };
    struct LaunchAsked {
        std::uint64_t connection = 0;
        std::uint32_t requestId = 0;
        bool activates = true;
        bool createsNewInstance = false;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };
    Policy policyFor(const AppEntry &a) const;
    void launchOpened(const Bundle &bundle, const std::filesystem::path &executable,
                      const LaunchAsked &asked);
    void startOffTheLoop(const Bundle &bundle, const std::filesystem::path &executable,
                         const LaunchAsked &asked);
    void launchFailed(const LaunchAsked &asked, const std::string &why);
    void awaitLaunch(PendingLaunch launch);
    void started(const Bundle &bundle, pid_t pid);
    std::map<std::string, std::string>
    environmentWith(const std::map<std::string, std::string> &overlay) const;
    void completeLaunch(pid_t pid);
    std::filesystem::path logOf(const Bundle &bundle) const;
    void handOverDocuments(pid_t pid);
    void chooseNextFront(pid_t leaving);
    void setFront(pid_t pid);

    Loop &loop_;
    Connections &connections_;
    FileAnswers &answers_;
    Logger &log_;
    const SessionConfig &config_;
    const SessionPaths &paths_;
    Router &router_;
    Windows &windowArea_;
    const SecureInputHolds &secureInput_;
    std::vector<AppEntry> apps_;
    std::vector<WindowEntry> windows_;
    std::uint32_t nextWindow_ = 1;
    std::uint64_t windowOrder_ = 1;
    std::uint64_t activationCounter_ = 1;
    pid_t front_ = 0;
    std::vector<PendingLaunch> launches_;
    // The executables being started off the loop: a process of one that registers before its start
    // is answered belongs to a launch.
    std::vector<std::filesystem::path> starting_;
    // Pids of applications that ended, newest last: a process that closed its connection may not be
    // reaped yet, and asking after it must still answer terminated.
    std::deque<pid_t> ended_;
    std::map<pid_t, std::vector<std::string>> pendingDocuments_; // for apps launched to open them
    std::map<std::string, Policy> policyRules_;                  // by bundle id or pid
    std::string launchHook_;
    int launchHookCount_ = 0;
    int launchDelayMs_ = 0;
    std::map<std::string, int> exitDelays_;
    // Bundles launched or registered, with their identifiers as read then.
    std::vector<std::pair<std::filesystem::path, std::string>> registeredBundles_;
    std::unique_ptr<StandIns> standIns_;
    std::unique_ptr<Opening> opening_;
};

} // namespace SimDesktop
