#include "StandInApp.h"

#include "Artwork.h"
#include "FolderItems.h"

#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace SimDesktopApps {

namespace {

constexpr std::int32_t DesktopIconLevel = -2147483603;
constexpr std::size_t MostItems = 200;
const QString FinderWindowTitle = QStringLiteral("访达");

// An unset or empty variable gives an empty path. Joining it anyway would give a relative one such
// as "Desktop", which would depend on the working directory.
std::filesystem::path environmentPath(const char *name, const char *below) {
    const char *value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) / below : std::filesystem::path();
}

QString folderTitle(const std::filesystem::path &folder) {
    // The session's /Applications is shown under the name the Finder gives it.
    return folder.filename() == "Applications" ? QStringLiteral("应用程序")
                                               : QString::fromStdString(folder.filename().string());
}

} // namespace

// The members after bundle_ read the member, not the parameter, which has been moved from by then;
// this relies on bundle_ being declared before them.
StandInApp::StandInApp(SimDesktop::Client &client, SimDesktop::Bundle bundle, int windows)
    : client_(client), bundle_(std::move(bundle)), initialWindows_(windows),
      finder_(bundle_.identifier == "com.apple.finder"),
      frames_(SimDesktopFrames::FrameExport::folder(client.socketPath())),
      desktopFolder_(environmentPath("HOME", "Desktop")),
      browsedFolder_(environmentPath("SIMDESK_ROOT", "Applications")) {
    // The tree refers to the pane, so the pane is made first. The request handler is installed
    // only here, which is why onAXRequest() can use the tree without checking it.
    if (bundle_.identifier == "com.apple.systempreferences") {
        privacy_ = std::make_unique<PrivacyPane>(client_, frames_);
        privacyTree_ = std::make_unique<PrivacyPaneTree>(*privacy_, client_.ownPid());
        client_.setAXRequestHandler([this](const nlohmann::json &request) {
            QMetaObject::invokeMethod(
                this, [this, request] { onAXRequest(request); }, Qt::QueuedConnection);
        });
    }
    // The queued call holds its own copy of the event, since it runs after this handler has
    // returned. The other handlers do the same with what they are given.
    client_.setDeliveryHandler([this](const SimDesktop::DeliveredEvent &delivered) {
        QMetaObject::invokeMethod(
            this, [this, delivered] { onDelivery(delivered); }, Qt::QueuedConnection);
    });
    // Used until start() learns of a real display: 25 points are kept free at the top and 900 - 25
    // - 811 = 64 at the bottom.
    display_.cgFrame = {0, 0, 1440, 900};
    display_.cgVisibleFrame = {0, 25, 1440, 811};
    client_.setAppCommandHandler([this](const SimDesktop::AppCommand &command) {
        QMetaObject::invokeMethod(
            this, [this, command] { onCommand(command); }, Qt::QueuedConnection);
    });
    client_.setNoticeHandler([this](const std::string &name, const nlohmann::json &body) {
        QMetaObject::invokeMethod(
            this, [this, name, body] { onNotice(name, body); }, Qt::QueuedConnection);
    });
    // Without the desktop there is nothing left to serve, so the application quits, through the
    // queue like the rest because this is called off the GUI thread.
    client_.setConnectionLostHandler(
        [this] { QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection); });
}

// Display and appearance are read before any window is made, as the windows are placed by the one
// and later painted by the other. Registration comes before the windows and the launch notice
// after them.
void StandInApp::start() {
    nlohmann::json state = nlohmann::json::object();
    const bool icons = finder_ && desktopIconsVisible();
    if (finder_)
        state["desktopIconsVisible"] = icons;
    if (auto displays = client_.displays(); !displays.empty())
        display_ = displays[0];
    dark_ = client_.settings().appearance == "dark";
    nlohmann::json registration = {{"bundleId", bundle_.identifier}, {"state", state}};
    // Finder never brings itself forward: a restart must not take the front from the user's app.
    if (finder_)
        registration["activate"] = false;
    client_.request(SimDesktop::Op::RegisterApp, registration);
    if (privacyTree_)
        client_.request(SimDesktop::Op::AppAXState, {{SimDesktop::WindowWire::ServesTree, true}});
    // desktopWindow_ stays 0 when no icon window is made, and paintDesktop() takes that to mean
    // there is nothing to draw.
    if (icons)
        desktopWindow_ = client_
                             .request(SimDesktop::Op::CreateWindow, {{"frame", display_.cgFrame.toJson()},
                                                                     {"level", DesktopIconLevel},
                                                                     {"title", ""},
                                                                     {"canBecomeKey", false},
                                                                     {"canBecomeMain", false},
                                                                     {"accessibilityLabel", "desktop"}})
                             .at("windowId")
                             .get<std::uint32_t>();
    // System Settings opens its one pane whatever number of windows was asked for. For the others
    // a count of 0 or less opens none.
    if (privacy_)
        privacy_->open(display_);
    else
        for (int i = 0; i < initialWindows_; ++i)
            openBrowser();
    client_.finishedLaunching();
}

void StandInApp::paint() {
    // From now on openBrowser() paints a new window itself; the windows opened by start() get
    // their first picture from paintAll() below.
    painting_ = true;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { paintAll(); });
    // Only the Finder shows folder contents. A folder that does not exist at this moment is not
    // watched, so creating it later triggers no repaint.
    if (finder_)
        for (const auto &folder : {desktopFolder_, browsedFolder_})
            if (!folder.empty() && std::filesystem::is_directory(folder))
                watcher_->addPath(QString::fromStdString(folder.string()));
    paintAll();
}

// The preference may be stored as a boolean, a number or a text, so each is tried in turn. An
// absent value or another type counts as visible, but a text must be one of the three listed: "NO"
// hides the icons, and so does "yes".
bool StandInApp::desktopIconsVisible() {
    auto v = client_.readPreference("com.apple.finder", "CreateDesktop");
    if (!v)
        return true;
    if (auto b = v->get<bool>())
        return *b;
    if (auto i = v->get<std::int64_t>())
        return *i != 0;
    if (auto s = v->get<std::string>())
        return *s == "1" || *s == "YES" || *s == "true";
    return true;
}

void StandInApp::onCommand(const SimDesktop::AppCommand &command) {
    if (command.command == "quit")
        QCoreApplication::quit();
    else if (privacy_ && (command.command == "reopen" || command.command == "openDocuments"))
        privacy_->open(display_);
    else if (command.command == "reopen")
        reopen();
}

// Keys go on whatever the window, while a left press matters only in the pane. Other events, and
// clicks in browser windows, are dropped.
void StandInApp::onDelivery(const SimDesktop::DeliveredEvent &delivered) {
    const std::uint32_t type = delivered.event.type;
    if (type == SimDesktop::EventType::KeyDown)
        onKeyDown(delivered);
    else if (privacy_ && privacy_->owns(delivered.windowId) && type == SimDesktop::EventType::LeftMouseDown)
        privacy_->pressed(delivered.windowLocation);
}

void StandInApp::onKeyDown(const SimDesktop::DeliveredEvent &delivered) {
    const auto code =
        static_cast<std::uint16_t>(delivered.event.integerField(SimDesktop::EventField::KeyboardKeycode));
    const std::uint64_t flags = delivered.event.flags;
    // Command has to be the only modifier of the mask that is down, so Command-Shift-W closes
    // nothing. Every Command-only key ends here, handled or not, and does not reach the pane.
    if ((flags & SimDesktop::EventFlag::ModifierMask) == SimDesktop::EventFlag::Command) {
        if (code == SimDesktop::KeyCode::W && delivered.windowId)
            closeWindow(delivered.windowId);
        else if (code == SimDesktop::KeyCode::Q && !finder_)
            QCoreApplication::quit();
        return;
    }
    if (privacy_ && privacy_->owns(delivered.windowId))
        privacy_->keyDown(code, flags);
}

void StandInApp::onAXRequest(const nlohmann::json &request) {
    try {
        // A request reached after its caller stopped waiting is never acted on.
        if (SimDesktop::Event::now() > request.at("deadline").get<std::uint64_t>())
            return;
        nlohmann::json reply = privacyTree_->answer(request);
        // The id ties the answer to its request; answer() knows nothing of it.
        reply["requestId"] = request.at("requestId");
        client_.sendOneWay(SimDesktop::Op::AXAnswer, reply);
    } catch (const std::exception &) {
        // A malformed request gets no answer: its caller has its time-out.
    }
}

// Command-W and the desktop's close request both end here. The desktop-icon window is neither the
// pane's nor a browser, so asking to close it does nothing.
void StandInApp::closeWindow(std::uint32_t id) {
    if (privacy_ && privacy_->owns(id))
        privacy_->closed();
    else if (browsers_.count(id))
        closeBrowser(id);
}

// A notice without a window id reads as id 0. Such a notice can still matter, as a change of
// appearance concerns all windows.
void StandInApp::onNotice(const std::string &name, const nlohmann::json &body) {
    const std::uint32_t id = body.value("windowId", 0u);
    auto browser = browsers_.find(id);
    if (name == "windowCloseRequested") {
        closeWindow(id);
    } else if (name == "windowChanged" && privacy_ && privacy_->owns(id)) {
        privacy_->moved(SimDesktop::Rect::fromJson(body.at("frame")));
    } else if (name == "windowChanged" && browser != browsers_.end()) {
        // The picture is drawn at the size of this frame, so the new one is stored before
        // painting.
        browser->second.frame = SimDesktop::Rect::fromJson(body.at("frame"));
        browser->second.minimised = body.value("minimised", false);
        paintBrowser(id);
    } else if (name == "appearanceChanged") {
        dark_ = body.value("appearance", std::string()) == "dark";
        paintAll();
    }
}

// Does nothing while at least one browser window is not minimised. If all are minimised, the one
// with the lowest id is restored; if there are none, a new one is opened.
void StandInApp::reopen() {
    // The desktop-icon window does not count: a Dock click brings back a browser window.
    for (const auto &[id, w] : browsers_)
        if (!w.minimised)
            return;
    if (browsers_.empty()) {
        openBrowser();
        return;
    }
    const std::uint32_t id = browsers_.begin()->first;
    client_.updateWindow(id, {{"minimised", false}, {"orderFront", true}});
    // Recorded at once, so that a second "reopen" arriving before the desktop's notice finds a
    // window on screen.
    browsers_[id].minimised = false;
}

void StandInApp::openBrowser() {
    const SimDesktop::Rect &area = display_.cgVisibleFrame;
    // Eight places, 30 points apart, are used in turn so that windows do not drift off the screen.
    // With a visible frame at (0, 25) the first opens at (80, 85), the second at (110, 115), and
    // the ninth is back at (80, 85). Closing a window does not free its place.
    const double offset = 30.0 * (opened_++ % 8);
    const SimDesktop::Rect frame{area.x + 80 + offset, area.y + 60 + offset, 800, 500};
    const std::uint32_t id =
        client_.createWindow(frame, 0, false, finder_ ? FinderWindowTitle.toStdString() : bundle_.name);
    browsers_[id] = {frame, false};
    // Before paint() has run there is no Qt application to draw with, so the picture waits.
    if (painting_)
        paintBrowser(id);
}

void StandInApp::closeBrowser(std::uint32_t id) {
    // The desktop is told first; if that throws, the record and the picture are both still there.
    client_.closeWindow(id);
    browsers_.erase(id);
    SimDesktopFrames::FrameExport::remove(frames_, id);
}

void StandInApp::paintAll() {
    if (privacy_)
        privacy_->paint(dark_);
    paintDesktop();
    for (const auto &[id, w] : browsers_)
        paintBrowser(id);
}

void StandInApp::paintDesktop() {
    if (!desktopWindow_)
        return;
    const SimDesktop::Rect &f = display_.cgFrame, &v = display_.cgVisibleFrame;
    // The visible frame moved into the window's own coordinates: on a display that starts at x =
    // 1440, a visible frame starting there too gives x = 0.
    const QRectF free(v.x - f.x, v.y - f.y, v.width, v.height);
    const auto items =
        listFolder(desktopFolder_, MostItems, [this](const auto &path) { return iconOf(path); });
    exportFrame(desktopWindow_, Artwork::desktop(QSizeF(f.width, f.height), display_.scale, free, items));
}

// Only the Finder's browsers have pictures. The id must be in browsers_, as at() throws otherwise.
void StandInApp::paintBrowser(std::uint32_t id) {
    if (!finder_)
        return;
    const SimDesktop::Rect &f = browsers_.at(id).frame;
    const auto items =
        listFolder(browsedFolder_, MostItems, [this](const auto &path) { return iconOf(path); });
    exportFrame(id, Artwork::browser(QSizeF(f.width, f.height), display_.scale, folderTitle(browsedFolder_),
                                     items, dark_));
}

// A failed export is logged and not thrown, so one picture that cannot be written does not stop
// the others being painted.
void StandInApp::exportFrame(std::uint32_t id, const QImage &image) {
    if (!SimDesktopFrames::FrameExport::write(frames_, id, image))
        client_.log(bundle_.identifier, "standin", "error",
                    "could not export the picture of window " + std::to_string(id));
}

// Icons are kept by path for as long as the application runs, since every repaint lists the
// folders again. A failed lookup is kept too, as an empty image, and is not asked for a second
// time.
QImage StandInApp::iconOf(const std::filesystem::path &path) {
    if (auto it = icons_.find(path); it != icons_.end())
        return it->second;
    QImage icon;
    try {
        icon.load(QString::fromStdString(client_.iconForFile(path.string()).path));
    } catch (const std::exception &) {
        // An item without an icon still shows its name.
    }
    return icons_[path] = icon;
}

} // namespace SimDesktopApps
