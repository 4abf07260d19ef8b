#include "Tavrin/Window/AppDelegate.h"

#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Ombrisk/Widgets/NativeWindowMenu.h"
#include "Platform/VolatileUserDefaults.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Shell/AccentColor.h"
#include "Tavrin/Shell/Localized.h"
#include "Tavrin/Window/TavrinIconRenderer.h"
#include "Tavrin/Window/UnifiedView.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace Tavrin {

namespace {
constexpr int statusImageSide = 20;

// An isolated run is a check: whatever it sets, or however it ends (a kill included), the user's
// palette and visibility switches stay as they were.
std::shared_ptr<Platform::UserDefaults> settingsDefaultsFor(Platform::Desktop &desktop,
                                                            const LaunchOptions &launch) {
    auto standard = desktop.preferences().standard();
    if (!launch.has(LaunchOptions::isolated))
        return standard;
    return std::make_shared<Platform::VolatileUserDefaults>(std::move(standard));
}
} // namespace

AppDelegate::AppDelegate(Platform::Desktop &desktop, LaunchOptions launch, Seams seams,
                         InputModel::Options inputOptions, QObject *parent)
    : QObject(parent), desktop_(desktop), launch_(std::move(launch)), seams_(std::move(seams)),
      inputOptions_(std::move(inputOptions)), settingsDefaults_(settingsDefaultsFor(desktop, launch_)),
      loginItem_(std::make_unique<LoginItemSettings>(desktop.loginItems())),
      visibility_(std::make_unique<AppVisibilitySettings>(settingsDefaults_)),
      appearance_(std::make_unique<Ombrisk::AppearanceModel>(
          Ombrisk::NativeAccentPalette::terracotta,
          std::string(Ombrisk::NativeAccentPalette::standardDefaultsKey), settingsDefaults_,
          TavrinIconRenderer::builder(desktop), desktop.dockTile())),
      standardDefaults_(desktop.preferences().standard()),
      updater_(std::make_unique<Ruskell::NativeUpdater>(Ruskell::NativeUpdateConfiguration::standard(),
                                                        desktop, *standardDefaults_, seams_.updateSchedule)) {
    Ruskell::NativeUpdater::adoptMainBundleLanguage(desktop);
    // Every view draws the palette this model holds, the one an isolated run chooses included.
    setAccentSource([appearance = appearance_.get()] { return appearance->accent(); });
    focusRing_ = std::make_unique<Ombrisk::NativeFocusRing>(
        [appearance = appearance_.get()] { return appearance->accent(); });
    Ombrisk::NativeSoftButton::setReduceMotionSource(
        [&desktop] { return desktop.settings().reduceMotion(); });
    // The helper replaces this bundle once the process has ended: leave through the termination path.
    updater_->terminate = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->quit();
    };
}

AppDelegate::~AppDelegate() {
    subscriptions_.clear();
    if (status_)
        Ombrisk::NativeStatusMenu::detach(*status_);
    Ombrisk::NativeMenuRow::setAccent({});
    Ombrisk::NativeSoftButton::setReduceMotionSource({});
    setAccentSource({});
    if (status_)
        status_->remove();
    delete mainMenu_;
    delete trackpadWindow_;
    delete window_;
}

InputModel &AppDelegate::input() {
    if (!input_) {
        input_ = std::make_unique<InputModel>(desktop_, launch_, inputOptions_);
        connect(input_.get(), &InputModel::terminationRequested, this, &AppDelegate::quit);
    }
    return *input_;
}

void AppDelegate::applicationDidFinishLaunching() {
    observeApplication();
    if (const auto mode = launch_.launchMode()) {
        runLaunchMode(*mode);
        return;
    }
    createWindow();
    installMainMenu();
    connect(visibility_.get(), &AppVisibilitySettings::changed, this, &AppDelegate::applyVisibility);
    applyVisibility();
    if (seams_.appearanceAudit && seams_.appearanceAudit(*window_, input(), *appearance_))
        return;
    // The window is drawn once before the keyboard tap exists: its first drawing is the start's
    // heaviest turn (every font, style and icon it shows is found then), and a tap whose callback
    // waits a second behind it is switched off.
    static_cast<void>(window_->grab());
    input().start();
    show();
    static_cast<void>(updater_->cleanUpEarlierRuns());
    if (launch_.startsAutomaticUpdateChecks())
        updater_->startAutomaticChecks();
    if (seams_.afterStart)
        seams_.afterStart(*this);
}

void AppDelegate::runLaunchMode(const LaunchOptions::LaunchMode &mode) {
    if (mode.policy)
        desktop_.workspace().setActivationPolicy(*mode.policy);
    const auto handler = seams_.launchModes.find(std::string(mode.name));
    if (handler != seams_.launchModes.end()) {
        handler->second();
        return;
    }
    std::cerr << "Tavrin: " << mode.options.front() << " is not part of this build." << std::endl;
    QCoreApplication::exit(1);
}

// Building the view is the first use of the coordinator, so the configuration document is loaded
// before the menus are installed.
void AppDelegate::createWindow() {
    window_ = new QWidget;
    window_->setWindowTitle(localizedText(windowTitle));
    window_->resize(windowSize);
    // The window carries no icon of its own: it shows the application's, the same for every palette.
    appearance_->applyApplicationIcon();
    view_ = new UnifiedView(desktop_, input(), *appearance_, *loginItem_, *visibility_, updater_.get());
    Theme::followAppearance(*window_);
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    if (const auto *screen = QGuiApplication::primaryScreen()) {
        // Where the desktop draws a title bar above the content, the content has that much less
        // room; the platform's window, made now, knows it.
        window_->winId();
        const QMargins decoration = window_->windowHandle()->frameMargins();
        window_->setGeometry(initialFrame(screen->availableGeometry().marginsRemoved(decoration)));
    }
}

QRect AppDelegate::initialFrame(const QRect &available) {
    QRect frame(QPoint(), windowSize.boundedTo(available.size()).expandedTo(UnifiedView::minimumContentSize));
    frame.moveCenter(available.center());
    frame.moveTop(std::max(frame.top(), available.top()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    return frame;
}

QAction *AppDelegate::addItem(QMenu &menu, const char *title, void (AppDelegate::*action)(),
                              const char *key) {
    auto *item = menu.addAction(localizedText(title));
    connect(item, &QAction::triggered, this, action);
    if (key) {
        item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromLatin1(key)));
        item->setShortcutContext(Qt::ApplicationShortcut);
    }
    return item;
}

void AppDelegate::installMainMenu() {
    delete applicationMenu_;
    applicationMenu_ = new QMenu(QStringLiteral("Tavrin"));
    addItem(*applicationMenu_, "设置…", &AppDelegate::showSettings, ",");
    addItem(*applicationMenu_, trackpadSettingsItem, &AppDelegate::showTrackpadSettings);
    addItem(*applicationMenu_, "检查更新…", &AppDelegate::checkForUpdates);
    applicationMenu_->addSeparator();
    addItem(*applicationMenu_, "退出 Tavrin", &AppDelegate::quit, "q");
    // The key equivalents work while the window is key, as a menu bar's would.
    if (window_)
        window_->addActions(applicationMenu_->actions());
    // Seam: the kit's standard Edit and Window menus follow here, translated through `localized`.
    delete mainMenu_;
    mainMenu_ = new QMenu;
    mainMenu_->addMenu(applicationMenu_);
    const auto translate = [](const QString &title) { return localizedText(title.toStdString()); };
    auto *editing = Ombrisk::NativeEditingMenu::install(*mainMenu_, translate);
    auto *windows = Ombrisk::NativeWindowMenu::install(*mainMenu_, translate);
    for (const auto *menu : {editing, windows})
        if (window_)
            window_->addActions(menu->actions());
    questionHold_.hold(*applicationMenu_);
    questionHold_.hold(*windows);
    auto *bar = desktop_.statusBar();
    if (!bar)
        return;
    std::vector<std::string> titles;
    for (const auto *title : mainMenu_->actions())
        titles.push_back(title->text().toStdString());
    bar->setMainMenuTitles(titles);
    QPointer<AppDelegate> self(this);
    subscriptions_.push_back(bar->observeMainMenuClicks([self](int index, SystemValues::Point location) {
        const auto titles = self && self->mainMenu_ ? self->mainMenu_->actions() : QList<QAction *>();
        if (index < 0 || index >= titles.size() || !titles[index]->menu())
            return;
        // The keys move from an open menu to the next title's: one menu of the bar is open at a time.
        for (auto *other : titles)
            if (other != titles[index] && other->menu() && other->menu()->isVisible())
                other->menu()->hide();
        titles[index]->menu()->popup(QPoint(int(location.x), int(location.y)));
    }));
}

std::string AppDelegate::statusImage() const {
    auto &bundles = desktop_.bundles();
    const auto main = bundles.mainBundle();
    const auto path = main ? bundles.pathForResource(*main, "TavrinMenu", "png") : std::nullopt;
    if (!path)
        return {};
    QImage image(QString::fromStdString(desktop_.systemPaths().resolve(*path)));
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(statusImageSide, statusImageSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(&buffer, "PNG");
    return png.toStdString();
}

void AppDelegate::installStatusItem() {
    auto *bar = desktop_.statusBar();
    if (status_ || !bar)
        return;
    status_ = bar->createItem(Platform::StatusBar::squareLength);
    if (!status_)
        return;
    if (const auto png = statusImage(); !png.empty())
        status_->setImage(png, true);
    status_->setAccessibilityLabel("Tavrin");
    delete statusMenu_;
    // Titled as its item is labelled, so a screen reader names the menu it enters.
    statusMenu_ = new QMenu(QStringLiteral("Tavrin"));
    addItem(*statusMenu_, "打开 Tavrin", &AppDelegate::show);
    addItem(*statusMenu_, "暂停 / 恢复映射", &AppDelegate::toggle);
    addItem(*statusMenu_, "键盘", &AppDelegate::toggleKeyboard)->setCheckable(true);
    addItem(*statusMenu_, "鼠标", &AppDelegate::toggleMouse)->setCheckable(true);
    addItem(*statusMenu_, "触控板", &AppDelegate::toggleTouchpad)->setCheckable(true);
    addItem(*statusMenu_, "检查更新…", &AppDelegate::checkForUpdates);
    statusMenu_->addSeparator();
    addItem(*statusMenu_, "退出 Tavrin", &AppDelegate::quit, "q");
    connect(statusMenu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(*statusMenu_); });
    questionHold_.hold(*statusMenu_);
    // Seam: the kit's status menu attaches here and presents this menu as its popover.
    // The selection of every menu is tinted with the user's palette, read at each drawing.
    Ombrisk::NativeMenuRow::setAccent([appearance = appearance_.get()] { return appearance->accent(); });
    Ombrisk::NativeStatusMenu::attach(status_, *statusMenu_, &desktop_.workspace());
}

void AppDelegate::applyVisibility() {
    desktop_.workspace().setActivationPolicy(visibility_->showsDockIcon()
                                                 ? Platform::ActivationPolicy::regular
                                                 : Platform::ActivationPolicy::accessory);
    if (visibility_->showsMenuBarIcon()) {
        installStatusItem();
    } else if (status_) {
        Ombrisk::NativeStatusMenu::detach(*status_);
        status_->remove();
        status_.reset();
    }
}

void AppDelegate::menuNeedsUpdate(QMenu &menu) {
    if (&menu == statusMenu_) {
        // A configuration the program cannot use (an outside edit, a failed save) must be seen
        // without opening the window: the configuration card's error line leads the menu, one
        // disabled row that wraps to show it whole (Accessibility reads it as one item). A change
        // refused here bounced back as the menu closed: the reopened menu says why.
        delete configurationLine_.data();
        const auto *storage = input().configurationStorage();
        const auto error = input().refusal() ? input().refusal() : storage ? storage->error() : std::nullopt;
        if (error) {
            configurationLine_ = new QAction(SettingsStyle::bounded(*error), &menu);
            configurationLine_->setEnabled(false);
            Ombrisk::NativeMenuRow::wrapTitle(*configurationLine_);
            menu.insertAction(menu.actions().value(0), configurationLine_);
        }
    }
    const auto &p = input().preferences();
    for (auto *item : menu.actions()) {
        const auto title = item->text().toStdString();
        if (title == localized(InputModel::keyboardModule))
            item->setChecked(p.keyboardEnabled);
        else if (title == localized(InputModel::mouseModule))
            item->setChecked(p.mouseEnabled);
        else if (title == localized(InputModel::trackpadModule))
            item->setChecked(input().trackpadEnabled());
    }
}

void AppDelegate::show() {
    if (const auto own = desktop_.workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::showSettings() {
    input().setModule(InputModel::settingsModule);
    show();
    if (view_)
        view_->focusPage();
}

// One window, made at first use and kept when closed, like the main window; it edits the same
// trackpad store as the trackpad page, so both always show the same state.
void AppDelegate::showTrackpadSettings() {
    if (!trackpadWindow_) {
        auto *window = new SettingsView(desktop_, input().trackpad(), false);
        trackpadWindow_ = window;
        window->setWindowTitle(localizedText(trackpadWindowTitle));
        Theme::followAppearance(*window);
        const auto tint = [window] { GesturePageKit::takeAccent(*window, GesturePageKit::accent()); };
        tint();
        connect(appearance_.get(), &Ombrisk::AppearanceModel::selectionChanged, window, tint);
        // The menus' key equivalents work while this window is key too.
        if (window_)
            window->addActions(window_->actions());
        if (const auto *screen = QGuiApplication::primaryScreen()) {
            const QRect visible = screen->availableGeometry();
            QRect frame(QPoint(), SettingsView::minimumStandaloneSize.boundedTo(visible.size()));
            frame.moveCenter(visible.center());
            window->setGeometry(frame);
        }
    }
    if (const auto own = desktop_.workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    trackpadWindow_->show();
    trackpadWindow_->raise();
    trackpadWindow_->activateWindow();
}

void AppDelegate::checkForUpdates() {
    updater_->checkForUpdates(true);
}

void AppDelegate::toggle() {
    auto p = input().preferences();
    p.enabled = !p.enabled;
    input().setPreferences(p);
}

void AppDelegate::toggleKeyboard() {
    auto p = input().preferences();
    p.keyboardEnabled = !p.keyboardEnabled;
    input().setPreferences(p);
}

void AppDelegate::toggleMouse() {
    auto p = input().preferences();
    p.mouseEnabled = !p.mouseEnabled;
    input().setPreferences(p);
}

void AppDelegate::toggleTouchpad() {
    input().setTrackpadEnabled(!input().trackpadEnabled());
}

void AppDelegate::quit() {
    if (terminating_)
        return;
    terminate();
    QCoreApplication::quit();
}

void AppDelegate::terminate() {
    if (terminating_)
        return;
    terminating_ = true;
    applicationWillTerminate();
    emit terminated();
}

void AppDelegate::observeApplication() {
    QPointer<AppDelegate> self(this);
    const auto own = ::getpid();
    subscriptions_.push_back(
        desktop_.workspace().observe(Platform::WorkspaceNotification::didActivateApplication,
                                     [self, own](const Platform::ApplicationRef &app) {
                                         if (self && app && app->processIdentifier() == own)
                                             self->applicationDidBecomeActive();
                                     }));
    subscriptions_.push_back(desktop_.applicationRequests().observeQuit([self] {
        if (self)
            self->quit();
    }));
    if (auto *tile = desktop_.dockTile())
        subscriptions_.push_back(tile->observeReopen([self](bool) {
            if (self)
                self->show();
        }));
}

void AppDelegate::applicationDidBecomeActive() {
    loginItem_->refresh();
}

// Only a process whose engines were never built leaves input alone: whatever built them gives the
// Caps Lock mapping back, whichever options it ran with.
void AppDelegate::applicationWillTerminate() {
    if (input_)
        input_->stop();
}

} // namespace Tavrin
