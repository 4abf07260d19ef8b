#pragma once

#include "PrivacyPane.h"
#include "PrivacyPaneTree.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Bundle.h"

#include <QFileSystemWatcher>
#include <QImage>
#include <QObject>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace SimDesktopApps {

// A stand-in application on its GUI thread: it registers under its bundle's identifier, opens its
// windows in the primary display's visible frame and answers the desktop as an application does:
// a close request closes the window, "reopen" brings a window back when none is on screen, "quit"
// ends it. As "com.apple.finder" it also keeps the desktop-icon window while CreateDesktop allows
// it (read at start) and paints its windows: the desktop's items over a transparent desktop, and
// browser windows showing the session's Applications folder. The desktop composites the pictures
// it exports. As "com.apple.systempreferences" it shows the Privacy & Security pane instead of
// plain windows, and opens it for every address it is handed, and serves the pane's Accessibility
// tree. Other stand-ins export no pictures and are drawn as plain panels. Keys: Command-W closes
// the key window and Command-Q quits (except the Finder, which has no Quit), as in every
// application; the pane's own keys are its own.
class StandInApp : public QObject {
public:
    StandInApp(SimDesktop::Client &client, SimDesktop::Bundle bundle, int windows);

    // Registers, opens the windows and says it finished launching, before Qt is up: the desktop
    // sees the application as soon as it would without pictures. Throws on a failed request.
    void start();
    // Paints the windows and follows what they show; needs the QGuiApplication.
    void paint();

private:
    struct BrowserWindow {
        SimDesktop::Rect frame;
        bool minimised = false;
    };

    // Messages arrive on the connection's reader thread; each is handled on the GUI thread in order.
    void onNotice(const std::string &name, const nlohmann::json &body);
    void onCommand(const SimDesktop::AppCommand &command);
    void onDelivery(const SimDesktop::DeliveredEvent &delivered);
    void onKeyDown(const SimDesktop::DeliveredEvent &delivered);
    void onAXRequest(const nlohmann::json &request);
    void closeWindow(std::uint32_t id);
    void reopen();
    void openBrowser();
    void closeBrowser(std::uint32_t id);
    bool desktopIconsVisible();
    void paintAll();
    void paintDesktop();
    void paintBrowser(std::uint32_t id);
    void exportFrame(std::uint32_t id, const QImage &image);
    QImage iconOf(const std::filesystem::path &path);

    SimDesktop::Client &client_;
    SimDesktop::Bundle bundle_;
    int initialWindows_;
    bool finder_;
    std::unique_ptr<PrivacyPane> privacy_; // as System Settings only
    std::unique_ptr<PrivacyPaneTree> privacyTree_;
    bool dark_ = false;
    bool painting_ = false; // once Qt is up
    SimDesktop::Display display_;
    std::filesystem::path frames_;
    std::filesystem::path desktopFolder_;
    std::filesystem::path browsedFolder_;
    std::uint32_t desktopWindow_ = 0;
    std::map<std::uint32_t, BrowserWindow> browsers_;
    int opened_ = 0; // each new window is placed a little lower right of the last
    std::map<std::filesystem::path, QImage> icons_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

} // namespace SimDesktopApps
