#pragma once

#include "SimDesktop/Client/ApplicationTable.h"
#include "SimDesktop/Client/ClientConnection.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

// The applications of the session as the workspace sees them: registering this process, asking
// for, activating, hiding and ending the others, launching bundles, opening URLs and files, and
// what the workspace shows for a file or this application's Dock tile.
class ApplicationsClient {
public:
    // Registers again, as last registered, whenever the connection is made again.
    explicit ApplicationsClient(ClientConnection &connection);
    ApplicationsClient(const ApplicationsClient &) = delete;
    ApplicationsClient &operator=(const ApplicationsClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    AppRecord registerApp(const std::string &bundleId, const std::string &name = {},
                          std::optional<ActivationPolicy> policy = std::nullopt);
    // Asked of the desktop, each a round trip.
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
    // The main application's login item. `action`: status, register or unregister; answers the
    // item's status ("" when none).
    std::string loginItem(const std::string &action);

    // ---- this client's own table of the running applications ----
    // From now on keeps the table: filled from the desktop's list now (after this process's own
    // registration, when it registered) and again after every reconnect, and kept current by the
    // workspace's notices as the connection's reader meets them, in order with the replies: an
    // application a reply names (a launch's) is in the table by the time the reply is read. Throws
    // `ClientError` when the list cannot be had; the next read asks for it again.
    void keepTable();
    // The running applications in registration order, and one of them (none: not running): read
    // from the table when this client keeps one, without asking the desktop, else asked. Throw
    // `ClientError` when the desktop is gone (after trying to reconnect, with `reconnectOnUse`) or
    // the table's list cannot be had (it is asked for again at the next read).
    std::vector<AppRecord> runningApps();
    std::optional<AppRecord> runningApp(std::int32_t pid);

private:
    // Asks for the desktop's list and fills the table with it on the reader thread, so no notice
    // that came after the list is overwritten by it; waits for it.
    void fillTable();
    // Whether the table is kept; when it is, makes sure it can be read now (throws as above).
    bool readyTable();

    ClientConnection &connection_;
    std::mutex registrationMutex_;
    std::optional<nlohmann::json> registration_;
    std::atomic<bool> keepsTable_{false};
    ApplicationTable table_;
};

} // namespace SimDesktop
