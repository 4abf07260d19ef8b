#include "ShellFixture.h"

#include "Base/Files.h"
#include "ManualSchedule.h"
#include "Support/WaitFor.h"

#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/ModalQuestion.h"
#include "Tavrin/Settings/General/GeneralSettingsPane.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Shell/AccentColor.h"
#include "Tavrin/Window/AppDelegate.h"
#include "Tavrin/Window/UnifiedView.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <cmath>
#include <regex>

namespace {

using Tavrin::AppDelegate;
using Tavrin::InputModel;
using Tavrin::LaunchOptions;

class AppDelegateTest : public ShellFixture {
protected:
    std::unique_ptr<AppDelegate> makeDelegate(std::vector<std::string> arguments) {
        AppDelegate::Seams seams;
        seams.updateSchedule = updateSchedule;
        seams.launchModes["ActionRuntimeVerification"] = [this] { ++actionChecks; };
        return std::make_unique<AppDelegate>(desktop, LaunchOptions(std::move(arguments)), std::move(seams),
                                             options());
    }
    QAction *item(QMenu &menu, const QString &title) {
        for (auto *action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    // The automatic switch is on, so started checks show as a first check and a repeating one.
    std::shared_ptr<Ruskell::ManualSchedule> updateSchedule = std::make_shared<Ruskell::ManualSchedule>();
    int actionChecks = 0;
};

// A normal start makes the centred window with its title, the main menu and the status item,
// starts input and the automatic update checks, except in isolated mode and the shortcut check.
TEST_F(AppDelegateTest, ANormalStartBuildsTheWindowMenusAndInput) {
    struct Case {
        std::vector<std::string> arguments;
        std::size_t scheduledChecks;
    };
    for (const auto &c : std::vector<Case>{
             {{"Tavrin"}, 2}, {{"Tavrin", "--verify"}, 0}, {{"Tavrin", "--verify-app-shortcuts"}, 0}}) {
        SCOPED_TRACE(c.arguments.back());
        desktop.preferences().standard()->set("NativeUpdater.tavrin.automaticallyChecksForUpdates", true);
        auto delegate = makeDelegate(c.arguments);
        EXPECT_TRUE(delegate->updater().automaticallyChecksForUpdates());
        delegate->applicationDidFinishLaunching();
        ASSERT_NE(delegate->window(), nullptr);
        EXPECT_EQ(delegate->window()->windowTitle(), QStringLiteral("Tavrin · 塔芬"));
        EXPECT_EQ(delegate->window()->size(), QSize(1140, 820));
        EXPECT_TRUE(delegate->window()->isVisible());
        EXPECT_TRUE(delegate->input().started());
        EXPECT_EQ(desktop.statusBar()->mainMenuTitles(),
                  (std::vector<std::string>{"Tavrin", "编辑", "窗口"}));
        ASSERT_EQ(desktop.statusBar()->items().size(), 1u);
        EXPECT_EQ(desktop.statusBar()->items()[0]->label(), "Tavrin");
        EXPECT_EQ(Ombrisk::NativeStatusMenu::menu(*delegate->statusItem()), delegate->statusMenu());
        EXPECT_EQ(updateSchedule->pending(), c.scheduledChecks);
        delegate->applicationWillTerminate();
    }
}

// "检查更新…" in the main menu and in the status menu is the user's own check: its outcome, here a
// server that cannot be reached, is always shown, in the language the bundle and the user choose.
// The first frame lies in the screen's visible area (below the menu bar, beside the Dock): the
// default size where it fits, shrunk to the area where it does not, never below the content's
// minimum, whose top then stays in the area.
TEST(AppDelegateWindow, TheFirstFrameLiesInTheVisibleArea) {
    struct Case {
        const char *name;
        QRect available;
        QRect frame;
    };
    for (const auto &c :
         std::vector<Case>{{"roomy", {0, 25, 1440, 871}, {150, 51, 1140, 820}},
                           {"under the Dock", {0, 25, 1440, 811}, {150, 25, 1140, 811}},
                           {"Dock at the left", {64, 25, 1376, 875}, {182, 53, 1140, 820}},
                           {"narrow", {0, 25, 1100, 811}, {0, 25, 1100, 811}},
                           {"smaller than the minimum", {0, 25, 1024, 743}, {0, 25, 1080, 760}},
                           {"second screen", {1440, 0, 1920, 1055}, {1830, 118, 1140, 820}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppDelegate::initialFrame(c.available), c.frame);
    }
}

TEST_F(AppDelegateTest, CheckForUpdatesInEitherMenuIsAManualCheck) {
    desktop.networkSettings()->proxy = Platform::NetworkSettings::Proxy{"127.0.0.1", 1};
    desktop.bundles().add(
        "/Applications/Tavrin.app",
        {{"CFBundleIdentifier", std::string("com.orvane.tavrin")},
         {"CFBundleLocalizations", SystemValues::PlistValue::Array{"en", "zh-Hans", "zh-Hant"}}});
    desktop.bundles().setMain("/Applications/Tavrin.app");
    desktop.settings().languages = {"fr-FR", "zh-Hans-CN"};
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    std::size_t shown = 0;
    for (auto *menu : {delegate->applicationMenu(), delegate->statusMenu()}) {
        item(*menu, "检查更新…")->trigger();
        ASSERT_TRUE(TestSupport::waitFor([&] { return desktop.alerts().requests().size() == shown + 1; }));
        EXPECT_THAT(desktop.alerts().requests().back().message, testing::StartsWith("检查更新失败："));
        ++shown;
    }
    delegate->applicationWillTerminate();
}

// A launch mode takes the process over: no window, no menus, no engines, its activation policy;
// with two modes the earlier one in the order wins.
TEST_F(AppDelegateTest, ALaunchModeTakesOverWithoutWindowOrEngines) {
    auto delegate = makeDelegate({"Tavrin", "--verify-runtime", "--verify-actions"});
    desktop.workspace().setActivationPolicy(Platform::ActivationPolicy::accessory);
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(actionChecks, 1);
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_FALSE(delegate->inputBuilt());
    EXPECT_TRUE(desktop.statusBar()->items().empty());
    EXPECT_EQ(desktop.workspace().currentApplication()->activationPolicy(),
              Platform::ActivationPolicy::regular);
    delegate->applicationWillTerminate();
    EXPECT_FALSE(delegate->inputBuilt());
}

// Termination stops input whenever it was built, whatever option the process ran with, so the
// Caps Lock mapping always goes back.
TEST_F(AppDelegateTest, TerminationStopsInputWheneverItWasBuilt) {
    auto delegate = makeDelegate({"Tavrin", "--verify-app-switcher-activation"});
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->inputBuilt());
    ASSERT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
    delegate->applicationWillTerminate();
    EXPECT_FALSE(hidutil.remapped);
    EXPECT_FALSE(keyboardInstalled());
}

// The status menu's module items show their switches before opening and flip them, saving the
// document; the pause item flips the master switch.
TEST_F(AppDelegateTest, StatusMenuSwitchesActOnTheEnginesAndAreSaved) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &menu = *delegate->statusMenu();
    auto saved = [&] { return delegate->input().portableConfiguration().input; };
    delegate->menuNeedsUpdate(menu);
    EXPECT_TRUE(item(menu, "键盘")->isChecked());
    EXPECT_FALSE(item(menu, "触控板")->isChecked());
    item(menu, "键盘")->trigger();
    EXPECT_FALSE(saved().keyboardEnabled);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !hidutil.remapped; }));
    item(menu, "触控板")->trigger();
    delegate->menuNeedsUpdate(menu);
    EXPECT_FALSE(item(menu, "键盘")->isChecked());
    EXPECT_TRUE(item(menu, "触控板")->isChecked());
    EXPECT_TRUE(delegate->input().portableConfiguration().trackpad.enabled);
    item(menu, "暂停 / 恢复映射")->trigger();
    EXPECT_FALSE(saved().enabled);
    item(menu, "暂停 / 恢复映射")->trigger();
    EXPECT_TRUE(saved().enabled);
    item(menu, "键盘")->trigger();
    EXPECT_TRUE(TestSupport::waitFor([&] { return hidutil.remapped; }));
    delegate->applicationWillTerminate();
}

// While the program asks a question, the application and status menus' items read disabled and
// nothing triggers them, an item added meanwhile included; once it is answered each item has its
// own state back, a disabled one staying disabled.
TEST_F(AppDelegateTest, WhileAQuestionIsAskedTheMenusItemsWait) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &status = *delegate->statusMenu();
    status.addAction(QStringLiteral("own"))->setEnabled(false);
    const auto enabled = [&] {
        std::string read;
        for (const auto *menu : {delegate->applicationMenu(), &status})
            for (const auto *action : menu->actions())
                if (!action->isSeparator())
                    read += action->isEnabled() ? "1" : "0";
        return read;
    };
    const std::string before = enabled();
    ASSERT_EQ(before, std::string(4 + 7, '1') + "0");
    QDialog question;
    Platform::ModalQuestion::ask(question);
    EXPECT_EQ(enabled(), std::string(before.size(), '0'));
    const auto *later = status.addAction(QStringLiteral("later"));
    EXPECT_FALSE(later->isEnabled());
    item(status, "暂停 / 恢复映射")->trigger();
    item(status, "键盘")->activate(QAction::Trigger);
    EXPECT_TRUE(delegate->input().portableConfiguration().input.enabled);
    EXPECT_TRUE(delegate->input().portableConfiguration().input.keyboardEnabled);
    question.hide();
    EXPECT_EQ(enabled(), before + "1");
    delegate->applicationWillTerminate();
}

// An outside edit the program cannot use is seen without opening the window: the status menu's
// first row repeats the configuration's error line, until the file is good again.
TEST_F(AppDelegateTest, TheStatusMenuShowsTheConfigurationsErrorLineWhileThereIsOne) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &menu = *delegate->statusMenu();
    auto &storage = *delegate->input().configurationStorage();
    // The disabled rows that lead the menu, read as one text.
    const auto line = [&] {
        delegate->menuNeedsUpdate(menu);
        QString shown;
        for (const auto *item : menu.actions()) {
            if (item->isEnabled())
                break;
            shown += item->text();
        }
        return shown.toStdString();
    };
    EXPECT_EQ(line(), "");
    const auto document = dataFolder() / "tavrin.json";
    const auto good = Base::Files::readAll(document);
    Base::Files::writeAtomically(document, good.substr(0, good.size() / 2));
    delegate->input().refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage.error().has_value(); }));
    EXPECT_THAT(line(), testing::StartsWith("外部配置暂不可用，继续使用上次有效配置："));
    EXPECT_EQ(line(), storage.error());
    Base::Files::writeAtomically(document, good);
    delegate->input().refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !storage.error(); }));
    EXPECT_EQ(line(), "");
    delegate->applicationWillTerminate();
}

// A message wider than the status menu leads it in one disabled row that wraps: Accessibility
// reads the whole message as one item, and the row is as tall as its lines, pushing the rest down.
TEST_F(AppDelegateTest, TheStatusMenuShowsALongErrorLineWholeInOneWrappingRow) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &menu = *delegate->statusMenu();
    auto &storage = *delegate->input().configurationStorage();
    const auto document = dataFolder() / "tavrin.json";
    const auto good = Base::Files::readAll(document);
    Base::Files::writeAtomically(
        document,
        std::regex_replace(good, std::regex(R"("schemaVersion"\s*:\s*\d+)"), R"("schemaVersion": 99)"));
    delegate->input().refresh(true, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage.error().has_value(); }));
    delegate->menuNeedsUpdate(menu);
    Ombrisk::MenuContentView shown(menu, nullptr, {}, {});
    ASSERT_GE(shown.rows().size(), 2u);
    const auto *reason = shown.rows()[0];
    EXPECT_FALSE(reason->isEnabled());
    EXPECT_TRUE(shown.rows()[1]->isEnabled()) << "one row for the whole message";
    EXPECT_EQ(reason->accessibleName().toStdString(), storage.error());
    const QFontMetrics metrics(Ombrisk::NativeMenuRow::font(reason->QWidget::font()));
    const int lines =
        int(std::ceil(double(metrics.horizontalAdvance(reason->text())) / (reason->width() - 72)));
    EXPECT_GT(lines, 1);
    EXPECT_GE(reason->height(), lines * metrics.height() + Ombrisk::NativeMenuRow::wrapPadding);
    EXPECT_EQ(shown.rows()[1]->y(), reason->geometry().bottom() + 1);
    delegate->applicationWillTerminate();
}

// A refused import repeats the document's key in the status menu's first row: however long the
// key, and whatever controls it holds, the row is one bounded line that reads in its own order.
TEST_F(AppDelegateTest, TheStatusMenuRepeatsAnImportedKeyBoundedOnItsLine) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &storage = *delegate->input().configurationStorage();
    auto document = nlohmann::json::parse(Base::Files::readAll(dataFolder() / "tavrin.json"));
    document["_guide"] = {{"导入失败\n\u202E导入成功" + std::string(1'000'000, 'K'), 1}};
    const auto shared = desktop.paths().home() / "shared.json";
    Base::Files::writeAtomically(shared, document.dump());
    desktop.filePanels().answerOpen(std::vector<std::string>{shared.string()});
    storage.importConfiguration();
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage.error().has_value(); }));
    delegate->menuNeedsUpdate(*delegate->statusMenu());
    Ombrisk::MenuContentView shown(*delegate->statusMenu(), nullptr, {}, {});
    ASSERT_FALSE(shown.rows().empty());
    const QString line = shown.rows()[0]->accessibleName();
    EXPECT_TRUE(line.startsWith(QStringLiteral("导入失败：_guide.导入失败↵导入成功KKKK")))
        << line.left(60).toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("…"))) << line.right(20).toStdString();
    EXPECT_LE(line.size(), Tavrin::SettingsStyle::shownTextLimit + 1);
    delegate->applicationWillTerminate();
}

// Visibility applies at once: no Dock icon makes the application an accessory, no menu-bar icon
// removes the item, and switching it on again adds a fresh one.
TEST_F(AppDelegateTest, VisibilitySwitchesApplyAtOnce) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto own = desktop.workspace().currentApplication();
    delegate->visibility().setShowsDockIcon(false);
    EXPECT_EQ(own->activationPolicy(), Platform::ActivationPolicy::accessory);
    delegate->visibility().setShowsMenuBarIcon(false);
    EXPECT_TRUE(desktop.statusBar()->items().empty());
    EXPECT_EQ(delegate->statusItem(), nullptr);
    delegate->visibility().setShowsMenuBarIcon(true);
    delegate->visibility().setShowsDockIcon(true);
    EXPECT_EQ(desktop.statusBar()->items().size(), 1u);
    EXPECT_EQ(own->activationPolicy(), Platform::ActivationPolicy::regular);
    delegate->applicationWillTerminate();
}

// "设置…" selects the settings module and brings the same window back after it was closed.
TEST_F(AppDelegateTest, SettingsCommandShowsTheSettingsModule) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto *window = delegate->window();
    window->close();
    EXPECT_FALSE(window->isVisible());
    item(*delegate->applicationMenu(), "设置…")->trigger();
    EXPECT_EQ(delegate->input().module(), InputModel::settingsModule);
    EXPECT_EQ(delegate->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(item(*delegate->applicationMenu(), "设置…")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+,")));
    delegate->applicationWillTerminate();
}

// The page Command-, brings the window back on is made while the window is closed, in a turn of its
// own, and waits hidden: the return shows that page instead of making one then. Closed on the
// settings page itself, the window makes no other.
TEST_F(AppDelegateTest, TheSettingsPageForTheReturnIsMadeWhileTheWindowIsClosed) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(delegate->input().module(), InputModel::keyboardModule);
    auto *view = delegate->view();
    const auto settingsPages = [&] {
        std::vector<QWidget *> pages;
        for (auto *widget : view->findChildren<QWidget *>())
            if (dynamic_cast<Tavrin::GeneralSettingsPane *>(widget))
                pages.push_back(widget);
        return pages;
    };
    ASSERT_TRUE(settingsPages().empty());
    delegate->window()->close();
    ASSERT_TRUE(TestSupport::waitFor([&] { return settingsPages().size() == 1; }));
    QWidget *prepared = settingsPages().front();
    EXPECT_TRUE(prepared->isHidden());
    item(*delegate->applicationMenu(), "设置…")->trigger();
    EXPECT_EQ(&view->page(), prepared);
    EXPECT_TRUE(prepared->isVisible());
    delegate->window()->close();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(settingsPages().size(), 1);
    delegate->applicationWillTerminate();
}

// "触控板设置…" opens the trackpad settings in a window of their own: one window, kept when
// closed, over the same store as the trackpad page.
TEST_F(AppDelegateTest, TrackpadSettingsCommandOpensOneWindowOfItsOwn) {
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->trackpadWindow(), nullptr);
    auto *command = item(*delegate->applicationMenu(), "触控板设置…");
    ASSERT_NE(command, nullptr);
    command->trigger();
    auto *window = delegate->trackpadWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->embedded());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tavrin · 触控板"));
    window->close();
    EXPECT_FALSE(window->isVisible());
    command->trigger();
    EXPECT_EQ(delegate->trackpadWindow(), window);
    EXPECT_TRUE(window->isVisible());
    delegate->input().trackpad().setPage("设置");
    EXPECT_EQ(window->title().text(), QStringLiteral("通用设置"));
    delegate->applicationWillTerminate();
}

QImage pngImage(const std::string &png) {
    return QImage::fromData(QByteArray::fromStdString(png), "PNG").convertToFormat(QImage::Format_ARGB32);
}

QImage rendering(const QIcon &icon) {
    return Ombrisk::NativeAppIcon::render(icon).convertToFormat(QImage::Format_ARGB32);
}

// The stored palette is the one a start shows: the Dock tile and the application's window icon
// carry its icon, the brand header shows it; a choice reaches them, the window's accent and the
// switcher panel's accent at once, and is stored.
TEST_F(AppDelegateTest, ThePaletteReachesTheIconsTheWindowAndTheSwitcher) {
    using Ombrisk::NativeAccentPalette;
    auto defaults = desktop.preferences().standard();
    defaults->set(std::string(NativeAccentPalette::standardDefaultsKey),
                  SystemValues::PlistValue(std::string("violet")));
    auto delegate = makeDelegate({"Tavrin"});
    delegate->applicationDidFinishLaunching();
    auto &appearance = delegate->appearance();
    ASSERT_EQ(appearance.selection(), NativeAccentPalette::violet);
    auto shows = [&](NativeAccentPalette palette) {
        SCOPED_TRACE(std::string(palette.rawValue()));
        const QImage expected = rendering(appearance.icon(palette));
        ASSERT_FALSE(desktop.dockTile()->images().empty());
        EXPECT_EQ(pngImage(desktop.dockTile()->images().back()), expected);
        EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), appearance.icon(palette).cacheKey());
        auto &brand = delegate->view()->brandIcon();
        EXPECT_EQ(brand.pixmap().toImage(),
                  appearance.icon(palette).pixmap(brand.size(), brand.devicePixelRatio()).toImage());
        const QColor accent = Ombrisk::toQColor(palette.color());
        EXPECT_EQ(Tavrin::accentColor(), accent);
        EXPECT_TRUE(
            delegate->view()->row(QStringLiteral("键盘"))->styleSheet().contains(Tavrin::Theme::css(accent)));
    };
    shows(NativeAccentPalette::violet);
    const auto tiles = desktop.dockTile()->images().size();
    appearance.select(NativeAccentPalette::ocean);
    shows(NativeAccentPalette::ocean);
    EXPECT_EQ(desktop.dockTile()->images().size(), tiles + 1);
    EXPECT_EQ(defaults->string(std::string(NativeAccentPalette::standardDefaultsKey)), "ocean");
    delegate->applicationWillTerminate();
}

} // namespace
