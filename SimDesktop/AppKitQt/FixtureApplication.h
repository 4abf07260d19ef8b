#pragma once

#include "SimDesktop/AppKit/KitApplication.h"

#include "Platform/Desktop.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace Platform::Simulated {
class DesktopClient;
}
namespace SimDesktop {
class Client;
}
namespace SimDesktopAppKit {
class RequestWatcher;
class StateFile;
} // namespace SimDesktopAppKit

namespace SimDesktopAppKitQt {

using SimDesktopAppKit::FrameRecording;

// A Qt Widgets fixture application of the simulated desktop. It registers with the identity of
// its bundle, records every event the desktop delivers to it (raw values, in order), keeps the
// frame history of the windows it watches, reacts to each write of its request files, publishes
// state files atomically, captures its windows to PNG and follows the application life cycle:
// a polite quit, SIGTERM, documents to open and "reopen". Everything here runs on the GUI thread;
// the connection's and the watchers' threads only hand work over to it.
class FixtureApplication : public QObject {
public:
    // The defaults key (in the application's own domain) that names the output folder of an
    // application opened without arguments or environment.
    static constexpr const char *OutputFolderKey = "VerificationOutputFolder";

    // The first call of `main`, before the QApplication exists: joins the session's desktop with
    // the activation policy (none: the bundle decides) and selects the simdesktop platform.
    static void prepare(std::optional<Platform::ActivationPolicy> policy = std::nullopt);

    // After the QApplication exists. The output folder is the first argument, else
    // $TAVRIN_VERIFY_OUT, else `OutputFolderKey` of the own defaults domain, else none. Throws
    // std::runtime_error when a folder is named but is no folder.
    explicit FixtureApplication(const QStringList &arguments);
    ~FixtureApplication() override;

    Platform::Simulated::DesktopClient &desktop();
    SimDesktop::Client &client();
    const std::string &bundleIdentifier() const;
    pid_t pid() const;
    // Empty when the application has none.
    const std::filesystem::path &outputFolder() const { return output_; }

    // ---- windows ----
    // Records the window's frames (global, top-left) and its minimised state. The first watched
    // window that is shown tells the desktop the application has finished launching.
    void watch(QWidget *window, FrameRecording recording = FrameRecording::EveryFrame,
               std::chrono::milliseconds settle = std::chrono::milliseconds(40));
    std::vector<QRect> frameHistory(const QWidget *window) const;
    // Forgets the frames taken so far: the history holds what comes after.
    void resetFrameHistory(const QWidget *window);
    // For an application without windows; said once whatever the number of calls.
    void finishedLaunching();
    // Brings the application to the front (its windows above the others, the key window key).
    void activate();

    // ---- input ----
    // Every delivered event, oldest first (the raw record of the plain kit).
    const std::vector<nlohmann::json> &received() const { return received_; }
    // Called for each delivered event before Qt handles it.
    void onReceived(std::function<void(const nlohmann::json &)> callback) {
        onReceived_ = std::move(callback);
    }

    // ---- files of the output folder ----
    // Calls back (GUI thread) on each completed write of the request file, with its content.
    // Without an output folder nothing is watched. Throws for a name with "/".
    void watchRequest(const std::string &name, std::function<void(const std::string &content)> callback);
    // Publishes `state()` to the file (atomically) now and after every `stateChanged()`.
    void publishState(const std::string &name, std::function<nlohmann::json()> state);
    // Something published changed: every state file is written again before the loop next
    // waits, so a reader sees a handled event within one turn of the loop.
    void stateChanged();
    // The window's content as a PNG in the output folder; `name` must be a bare file name ending
    // in ".png". False with a message on standard error otherwise.
    bool capture(QWidget *window, const std::string &name);

    // ---- life cycle ----
    // A polite quit or SIGTERM; by default the application quits (state files are written last).
    void onQuitRequest(std::function<void()> callback) { onQuit_ = std::move(callback); }
    void onOpenDocuments(std::function<void(const std::vector<std::string> &paths)> callback) {
        onOpenDocuments_ = std::move(callback);
    }
    // A Dock-tile click or a second open; by default a watched window that is not visible (closed
    // or minimised) comes back.
    void onReopen(std::function<void(bool hasVisibleWindows)> callback) { onReopen_ = std::move(callback); }
    // Runs the loop until the application quits; the state files are written one last time.
    int exec();

private:
    struct Watched;
    bool eventFilter(QObject *object, QEvent *event) override;
    void record(Watched &w, bool first);
    void settle(Watched &w);
    void command(const std::string &name, bool hasVisibleWindows, const std::vector<std::string> &urls);
    void publishNow();
    std::filesystem::path chooseOutput(const QStringList &arguments);

    Platform::Simulated::DesktopClient &desktop_;
    std::filesystem::path output_;
    std::vector<std::unique_ptr<Watched>> watched_;
    bool launched_ = false;
    std::vector<nlohmann::json> received_;
    std::function<void(const nlohmann::json &)> onReceived_;
    std::vector<std::unique_ptr<SimDesktopAppKit::RequestWatcher>> watchers_;
    std::map<std::string,
             std::pair<std::unique_ptr<SimDesktopAppKit::StateFile>, std::function<nlohmann::json()>>>
        states_;
    bool publishPending_ = false;
    std::function<void()> onQuit_;
    std::function<void(const std::vector<std::string> &)> onOpenDocuments_;
    std::function<void(bool)> onReopen_;
    QSocketNotifier *signals_ = nullptr;
};

} // namespace SimDesktopAppKitQt
