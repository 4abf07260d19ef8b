#pragma once

#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Client/Types.h"
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Protocol/SystemValues.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Tap;

// One connection to the session's server: requests from any thread, matched to replies by id
// with a deadline, and a reader thread that hands one-way messages to the handlers below.
// Handlers run on the reader thread; the platform layer hops to its main queue where needed.
// Every call throws `ClientError` on failure; none crashes when the server is gone.
class Client {
public:
    struct Options {
        std::string socketPath; // empty: $SIMDESK_SOCKET, else auto-start a default session
        Role role = Role::App;
        std::string bundleId; // the claim sent in the handshake
        std::chrono::milliseconds deadline{2000};
        bool autoStart = true; // run `simdesk-server --default` when no session is given
    };

    explicit Client(Options options);
    ~Client();
    // Ends the connection and waits for the reader and timer threads, so no handler runs after it
    // returns. The destructor does the same; an owner whose handlers reach into the owner calls it
    // first, while the owner is still whole.
    void stop();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    const Options &options() const { return options_; }
    const std::string &socketPath() const { return socketPath_; }
    bool isConnected() const { return connected_.load(); }
    // Drops the current connection (if any) and connects again on the same socket; handlers and
    // Darwin observations are kept and re-sent. Throws when no server answers.
    void reconnect();
    // The pid the server saw for this process (kernel identity).
    std::int32_t ownPid() const { return ownPid_; }
    std::int32_t serverPid() const { return serverPid_; }

    // ---- generic access ----
    nlohmann::json request(Op op, const nlohmann::json &args = nlohmann::json::object());
    using Completion = std::function<void(nlohmann::json result, std::optional<ClientError> error)>;
    // The completion runs on the reader thread (or on the caller's thread when sending fails).
    void requestAsync(Op op, const nlohmann::json &args, Completion completion,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds{0});
    void sendOneWay(Op op, const nlohmann::json &args);
    void sendRaw(Op op, std::uint32_t id, const std::string &payload);

    // ---- handlers (reader thread) ----
    void setDarwinHandler(std::function<void(const std::string &name)> handler);
    void setWorkspaceHandler(std::function<void(const WorkspaceNotification &)> handler);
    void setDeliveryHandler(std::function<void(const DeliveredEvent &)> handler);
    void setMonitorHandler(std::function<void(const DeliveredEvent &)> handler);
    void setAppCommandHandler(std::function<void(const AppCommand &)> handler);
    // Other notices: "screensChanged", "preferencesChanged" {domain}, "tapState" …
    void setNoticeHandler(std::function<void(const std::string &name, const nlohmann::json &body)> handler);
    void setConnectionLostHandler(std::function<void()> handler);
    // A second listener for every one-way message (Delivered, Notice, Workspace …), called on the
    // reader thread after the typed handler: the Qt platform plugin shares this connection with the
    // platform layer, so window notices and the events for those windows keep their order.
    void setWindowSystemHandler(std::function<void(Op op, std::string_view payload)> handler);
    // Accessibility calls on this application's own controls that another process made
    // (`Op::AXRequest`, see WindowMessages.h); the answer goes back as a one-way `Op::AXAnswer`.
    void setAXRequestHandler(std::function<void(const nlohmann::json &request)> handler);
    // The answer to the desktop's confirmation of a call on this application's own application or
    // window element: 0 (a yes) unless set, else what it returns, an Accessibility error code as an
    // owner that refuses would give.
    void setConfirmationHandler(std::function<int(const nlohmann::json &request)> handler);

    // ---- cache (lock-free reads; updated before workspace notifications are dispatched) ----
    std::shared_ptr<const AppRecord> cachedFrontApp() const { return frontApp_.load(); }
    bool ownAppIsActive() const;

    // ---- applications ----
    AppRecord registerApp(const std::string &bundleId, const std::string &name = {},
                          std::optional<ActivationPolicy> policy = std::nullopt);
    std::vector<AppRecord> apps(const std::string &bundleId = {});
    std::optional<AppRecord> frontApp();
    std::optional<AppRecord> app(std::int32_t pid);
    bool activate(std::int32_t pid, bool ignoringOtherApps = false);
    bool hide(std::int32_t pid);
    bool unhide(std::int32_t pid);
    bool terminate(std::int32_t pid);
    bool forceTerminate(std::int32_t pid);
    bool setActivationPolicy(ActivationPolicy policy);
    void finishedLaunching();
    // Completion: (app, error); both empty is the "neither" outcome.
    using LaunchCompletion =
        std::function<void(std::optional<AppRecord> app, std::optional<ClientError> error)>;
    void launch(const std::string &bundlePath, const LaunchOptions &options, LaunchCompletion completion);
    std::optional<AppRecord> launchAndWait(const std::string &bundlePath, const LaunchOptions &options);
    bool openURL(const std::string &url);
    bool reveal(const std::string &path);
    std::optional<std::string> lookupBundle(const std::string &bundleId);
    // What the workspace shows for a file: the kind ("bundle", "application", "document",
    // "folder") and the PNG file holding the image.
    struct FileIconRecord {
        std::string kind;
        std::string path;
    };
    FileIconRecord iconForFile(const std::string &path);
    // The image this application's Dock tile shows (PNG bytes; empty: the bundle's icon again).
    // Sent without waiting for the answer.
    void setDockTileImage(const std::string &png);

    // ---- windows (minimal) ----
    std::uint32_t createWindow(const Rect &cgFrame, std::int32_t level = 0, bool clickThrough = false,
                               const std::string &title = {});
    void updateWindow(std::uint32_t windowId, const nlohmann::json &changes);
    void closeWindow(std::uint32_t windowId);
    std::vector<WindowRecord> windows(std::optional<std::int32_t> pid = std::nullopt);

    // ---- events ----
    // Asynchronous, FIFO, from any thread; never waits for routing.
    void post(PostTarget target, const Event &event, std::int32_t pid = 0);
    std::vector<TapRecord> tapList();
    std::uint64_t sourceFlagsState(SourceState state);
    Point pointerLocation();
    void setTapEnabled(std::uint32_t tapId, bool enabled);
    bool tapEnabled(std::uint32_t tapId, bool *valid = nullptr);
    void invalidateTap(std::uint32_t tapId);
    std::uint32_t addGlobalMonitor(std::uint64_t mask);
    void removeGlobalMonitor(std::uint32_t monitorId);

    // ---- notifications ----
    void observeDarwin(const std::string &name);
    void unobserveDarwin(const std::string &name);
    void postDarwin(const std::string &name);
    nlohmann::json sessionDictionary();

    // ---- displays ----
    std::vector<Display> displays();

    // ---- preferences ----
    std::optional<PlistValue> readPreference(const std::string &domain, const std::string &key);
    PlistValue readDomain(const std::string &domain); // a dictionary, empty when missing
    void writePreference(const std::string &domain, const std::string &key,
                         const std::optional<PlistValue> &value);
    void synchronizePreferences(const std::string &domain);

    // ---- system services ----
    bool isTrusted(bool prompt = false);
    void setSecureInput(bool enabled);
    bool secureInputEnabled();
    OSVersion osVersion();
    SystemSettings settings();
    TranslateResult translate(std::uint32_t keyCode, bool down, std::uint32_t modifiers,
                              std::uint32_t keyboardType, std::uint32_t deadKeyState);
    nlohmann::json currentLayout();
    std::uint64_t beginActivity(std::uint64_t options, const std::string &reason);
    // Does not wait for the answer, which only confirms: the connection's order still puts the end
    // before whatever this client sends next.
    void endActivity(std::uint64_t token);
    // Never fails the caller; dropped when the server is gone.
    void log(const std::string &subsystem, const std::string &category, const std::string &level,
             const std::string &message) noexcept;

    // ---- Accessibility of other processes ----
    struct AXCallRequest {
        std::int32_t pid = 0;
        std::uint32_t window = 0; // 0: the application element
        std::uint64_t node = 0;   // 0: the application or window itself, else a control inside
        std::string call;         // as the server names them: copy, copyMany, set, setMany, action
        std::string name;
        std::vector<std::string> names; // copyMany
        nlohmann::json writes;          // setMany: [{name, value}…], made in order
        float timeoutSeconds = 0;
        std::optional<nlohmann::json> value;
    };
    // The reply {error, value} comes to `completion`. The server answers by the call's own time-out;
    // `deadline` only covers a server that is gone.
    void axCall(const AXCallRequest &call, Completion completion, std::chrono::milliseconds deadline);

    // ---- menu bar ----
    // {itemId, frame} of the new status item.
    nlohmann::json createStatusItem(double length);
    // Changes are sent without waiting: the answers only confirm, and the connection's order keeps
    // every change in sequence.
    void updateStatusItem(std::uint32_t itemId, const nlohmann::json &changes);
    void removeStatusItem(std::uint32_t itemId);
    void setMainMenuTitles(const std::vector<std::string> &titles);

    // ---- window list (the window server's entries, as dictionaries) ----
    nlohmann::json onScreenWindowList(bool excludeDesktopElements);
    nlohmann::json windowListEntry(std::uint32_t number);
    nlohmann::json attachedSheetEntry(std::uint32_t number);

    // ---- the main application's login item ----
    // `action`: status, register or unregister; answers the item's status ("" when none).
    std::string loginItem(const std::string &action);

    // ---- panels and alerts ----
    // `kind`: open, save or alert; the answer (or the hand-back to the program's own panel) comes
    // to `completion`, which a scripted session may hold until its harness answers.
    void panel(const std::string &kind, const nlohmann::json &options, Completion completion,
               std::chrono::milliseconds deadline);

    // ---- session (tool and control roles) ----
    nlohmann::json status();
    // Runs a control-tool command (argv as typed after the tool's name) and returns its JSON
    // result. State-changing commands need Role::Control.
    nlohmann::json control(const std::vector<std::string> &argv);
    // The same without waiting; the completion runs on the reader thread.
    void controlAsync(const std::vector<std::string> &argv, Completion completion);

private:
    friend class Tap;
    struct Impl;
    void connect();
    void readerLoop(int fd, std::uint64_t generation);
    void dispatchOneWay(Op op, std::string_view payload);
    void dispatchTyped(Op op, std::string_view payload);
    void failAllPending(const std::string &why);

    Options options_;
    std::string socketPath_;
    std::atomic<bool> connected_{false};
    std::int32_t ownPid_ = 0;
    std::int32_t serverPid_ = 0;
    std::atomic<std::shared_ptr<const AppRecord>> frontApp_;
    std::unique_ptr<Impl> impl_;
};

} // namespace SimDesktop
