#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/ButtonArrows.h"
#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Platform/Desktop.h"
#include "Platform/Subscription.h"
#include "Ruskell/Runtime/NativeUpdater.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Shell/LoginItemSettings.h"
#include "Tavrin/Window/QuestionHold.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace Tavrin {

class UnifiedView;

// The application's delegate: it owns every long-lived object of the shell, makes the main window,
// the main menu and the status item on a normal start, starts input processing and stops it at
// termination. A launch mode takes the process over instead, without a window and without the
// input engines.
//
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr QSize windowSize{1140, 820};
    static constexpr const char *windowTitle = "Tavrin · 塔芬";
    // The window's first content frame on a screen whose visible area (below the menu bar, beside
    // the Dock, less any title bar drawn above the content) is `available`: `windowSize` where it
    // fits, else shrunk to the area but never below the content's minimum, centred in the area
    // with its top kept inside it.
    static QRect initialFrame(const QRect &available);
    static constexpr const char *trackpadWindowTitle = "Tavrin · 触控板";
    static constexpr const char *trackpadSettingsItem = "触控板设置…";

    // Where the engines of other areas plug in. Empty members are parts not in this build.
    struct Seams {
        // Launch modes by `LaunchOptions::LaunchMode::name`; each ends the process itself.
        std::map<std::string, std::function<void()>> launchModes;
        // The appearance audits, given the window, the coordinator and the appearance model: true
        // when one took the process over.
        std::function<bool(QWidget &window, InputModel &input, Ombrisk::AppearanceModel &appearance)>
            appearanceAudit;
        // Where the updater's automatic checks are scheduled; Qt timers when empty.
        std::shared_ptr<Ruskell::NativeUpdateSchedule> updateSchedule;
        // The modes that run inside a normal start (the settings-window walkthroughs, the
        // application-shortcut check), given the delegate with its window, coordinator, appearance,
        // visibility settings and status item.
        std::function<void(AppDelegate &delegate)> afterStart;
    };

    AppDelegate(Platform::Desktop &desktop, LaunchOptions launch, Seams seams = {},
                InputModel::Options inputOptions = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    Platform::Desktop &desktop() { return desktop_; }
    // Built on first use, which builds every input engine.
    InputModel &input();
    bool inputBuilt() const { return input_ != nullptr; }
    LoginItemSettings &loginItem() { return *loginItem_; }
    AppVisibilitySettings &visibility() { return *visibility_; }
    Ombrisk::AppearanceModel &appearance() { return *appearance_; }
    // Where the palette and the visibility switches are stored: the standard domain, or in isolated
    // mode a copy of it held in memory, so a check that flips them can never leave them changed.
    const std::shared_ptr<Platform::UserDefaults> &settingsDefaults() const { return settingsDefaults_; }
    Ruskell::NativeUpdater &updater() { return *updater_; }
    QWidget *window() const { return window_; }
    UnifiedView *view() const { return view_; }
    // The trackpad settings in a window of their own; null until first shown.
    SettingsView *trackpadWindow() const { return trackpadWindow_; }
    QMenu *applicationMenu() const { return applicationMenu_; }
    QMenu *statusMenu() const { return statusMenu_; }
    Platform::StatusItem *statusItem() const { return status_.get(); }

    void applicationDidFinishLaunching();
    void show();
    void showSettings();
    void showTrackpadSettings();
    void checkForUpdates();
    void toggle();
    void toggleKeyboard();
    void toggleMouse();
    void toggleTouchpad();
    void menuNeedsUpdate(QMenu &menu);
    // Asks the application to terminate: the termination path runs once, then the event loop ends.
    void quit();
    // The termination path, once, whichever way the event loop ended (an audit ends it itself).
    void terminate();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    void installMainMenu();
    void installStatusItem();
    void applyVisibility();

signals:
    void terminated();

private:
    void runLaunchMode(const LaunchOptions::LaunchMode &mode);
    void createWindow();
    void observeApplication();
    QAction *addItem(QMenu &menu, const char *title, void (AppDelegate::*action)(),
                     const char *key = nullptr);
    std::string statusImage() const;

    Platform::Desktop &desktop_;
    LaunchOptions launch_;
    Seams seams_;
    InputModel::Options inputOptions_;
    std::shared_ptr<Platform::UserDefaults> settingsDefaults_;
    std::unique_ptr<InputModel> input_;
    std::unique_ptr<LoginItemSettings> loginItem_;
    std::unique_ptr<AppVisibilitySettings> visibility_;
    std::unique_ptr<Ombrisk::AppearanceModel> appearance_;
    // Shows where the keyboard focus is, in every window of the program.
    std::unique_ptr<Ombrisk::NativeFocusRing> focusRing_;
    std::unique_ptr<Ombrisk::ButtonArrows> buttonArrows_ = std::make_unique<Ombrisk::ButtonArrows>();
    // The updater keeps the switch and the prompt memory in the standard domain.
    std::shared_ptr<Platform::UserDefaults> standardDefaults_;
    std::unique_ptr<Ruskell::NativeUpdater> updater_;
    QPointer<QWidget> window_;
    UnifiedView *view_ = nullptr;
    QPointer<SettingsView> trackpadWindow_;
    QMenu *applicationMenu_ = nullptr;
    // The menu bar's menus in title order: the application menu, Edit, Window.
    QMenu *mainMenu_ = nullptr;
    QMenu *statusMenu_ = nullptr;
    // The menus above wait while the program asks a question; the Edit menu acts on its field.
    QuestionHold questionHold_;
    // The status menu's first row: the configuration's error line while there is one.
    QPointer<QAction> configurationLine_;
    std::shared_ptr<Platform::StatusItem> status_;
    std::vector<Platform::Subscription> subscriptions_;
    bool terminating_ = false;
};

} // namespace Tavrin
