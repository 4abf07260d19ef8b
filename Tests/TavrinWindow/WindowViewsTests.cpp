#include "ShellFixture.h"

#include "Tavrin/Settings/General/GeneralSettingsPane.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Window/SettingsHeader.h"
#include "Tavrin/Window/TavrinIconRenderer.h"
#include "Tavrin/Window/UnifiedPermissionBanner.h"
#include "Tavrin/Window/UnifiedView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

using Tavrin::InputModel;
using Tavrin::UnifiedPermissionBanner;

class WindowViews : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }
    std::unique_ptr<InputModel> model;
    // What the root view shows besides the coordinator.
    Ombrisk::AppearanceModel appearance{Ombrisk::NativeAccentPalette::terracotta, "palette",
                                        desktop.preferences().standard(),
                                        Tavrin::TavrinIconRenderer::builder(desktop), nullptr};
    Tavrin::LoginItemSettings loginItem{desktop.loginItems()};
    Tavrin::AppVisibilitySettings visibility{desktop.preferences().standard()};
};

// The title follows the module (an unknown one shown as it is), and the master switch writes
// only `enabled` and saves.
TEST_F(WindowViews, HeaderNamesThePageAndCarriesTheMasterSwitch) {
    Tavrin::SettingsHeader header(*model);
    EXPECT_EQ(header.title(), QStringLiteral("Tavrin  /  键盘"));
    model->setModule("奇怪");
    EXPECT_EQ(header.title(), QStringLiteral("Tavrin  /  奇怪"));
    const auto before = model->preferences();
    header.masterSwitch().click();
    auto expected = before;
    expected.enabled = false;
    EXPECT_EQ(model->preferences(), expected);
    EXPECT_FALSE(model->portableConfiguration().input.enabled);
}

// The banner shows only while something is wrong and the settings page is not shown; its form
// follows the trust; "重启 Tavrin" is always there, the other two never together.
TEST_F(WindowViews, BannerShowsTheRightRemedyOnlyWhenNeeded) {
    UnifiedPermissionBanner banner(model->keyboard(), *model);
    EXPECT_FALSE(UnifiedPermissionBanner::wanted(model->keyboard(), *model));
    struct Case {
        const char *name;
        bool trusted;
        const char *module;
        bool shown;
        const char *title;
    };
    for (const auto &c : std::vector<Case>{
             {"untrusted", false, InputModel::keyboardModule, true, UnifiedPermissionBanner::untrustedTitle},
             {"untrusted on settings", false, InputModel::settingsModule, false, nullptr},
             {"trusted but the wheel tap is off", true, InputModel::keyboardModule, true,
              UnifiedPermissionBanner::notListeningTitle}}) {
        SCOPED_TRACE(c.name);
        desktop.trust().setTrusted(c.trusted);
        model->setModule(c.module);
        model->mouse().stop();
        desktop.events().failTapCreation(); // the wheel tap cannot be made again
        model->refresh(false, false);
        EXPECT_EQ(UnifiedPermissionBanner::wanted(model->keyboard(), *model), c.shown);
        if (!c.title)
            continue;
        EXPECT_EQ(banner.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(banner.openSettingsButton().isVisibleTo(&banner), !c.trusted);
        EXPECT_EQ(banner.retryButton().isVisibleTo(&banner), c.trusted);
        EXPECT_TRUE(banner.restartButton().isVisibleTo(&banner));
    }
}

// Five rows in order; a click selects through the coordinator; an unknown module highlights no
// row; the error line comes and goes with the coordinator's error; the frame never shrinks below
// its minimum and the sidebar keeps its width.
TEST_F(WindowViews, RootSelectsThroughTheCoordinator) {
    Tavrin::UnifiedView view(desktop, *model, appearance, loginItem, visibility, nullptr);
    for (const auto &module : Tavrin::UnifiedView::modules())
        ASSERT_NE(view.row(QString::fromUtf8(module.title)), nullptr) << module.title;
    EXPECT_EQ(view.selectedRow(), QStringLiteral("键盘"));
    view.row(QStringLiteral("设置"))->click();
    EXPECT_EQ(model->module(), InputModel::settingsModule);
    EXPECT_EQ(view.selectedRow(), QStringLiteral("设置"));
    model->setModule("");
    EXPECT_EQ(view.selectedRow(), QString());
    // A module the window does not know shows the settings page, never an empty area.
    for (const char *stray : {"", "奇怪"}) {
        model->setModule(stray);
        EXPECT_NE(dynamic_cast<Tavrin::GeneralSettingsPane *>(&view.page()), nullptr) << stray;
    }
    model->setModule("");
    EXPECT_EQ(view.header().title(), QStringLiteral("Tavrin  /  "));
    EXPECT_TRUE(view.errorLine().isHidden());
    model->restart(); // no bundle: the coordinator reports it
    EXPECT_FALSE(view.errorLine().isHidden());
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("重启失败：找不到应用程序包。"));
    EXPECT_EQ(view.minimumSize(), QSize(1080, 760));
    view.resize(1400, 900);
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("sidebar"))->width(),
              Tavrin::UnifiedView::sidebarWidth);
}

// A style sheet keeps the colours it was made with: after a change of appearance (the application's
// palette) the window's texts and surfaces take the new palette's colours.
TEST_F(WindowViews, ColoursFollowTheAppearance) {
    QWidget window;
    auto &view =
        *new Tavrin::UnifiedView(desktop, *model, appearance, loginItem, visibility, nullptr, &window);
    Tavrin::Theme::followAppearance(window);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::WindowText, QColor(236, 236, 236));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 152));
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    const auto styleOf = [&](const QString &text) {
        for (auto *label : view.findChildren<QLabel *>())
            if (label->text() == text)
                return label->styleSheet();
        return QString();
    };
    EXPECT_TRUE(styleOf(QStringLiteral("Tavrin")).contains(Tavrin::Theme::css(QColor(236, 236, 236))));
    EXPECT_TRUE(
        styleOf(QStringLiteral("塔芬 · 指尖魔法")).contains(Tavrin::Theme::css(QColor(150, 150, 152))));
    EXPECT_TRUE(styleOf(view.header().title()).contains(Tavrin::Theme::css(QColor(150, 150, 152))));
    EXPECT_TRUE(
        view.row(QStringLiteral("鼠标"))->styleSheet().contains(Tavrin::Theme::css(QColor(236, 236, 236))));
    EXPECT_EQ(view.palette().color(QPalette::Window), QColor(40, 40, 42));
    QApplication::setPalette(light);
}

// The brand is one image: the application icon does not take the colour of the chosen palette. It
// is read and decoded once: the appearance picker asks for every palette's icon when the settings
// page is made, on the main thread.
TEST_F(WindowViews, TheApplicationIconIsTheSameForEveryPalette) {
    const QIcon terracotta = appearance.icon(Ombrisk::NativeAccentPalette::terracotta);
    const QImage first = terracotta.pixmap(64).toImage();
    ASSERT_FALSE(first.isNull());
    for (const auto palette : {Ombrisk::NativeAccentPalette::ocean, Ombrisk::NativeAccentPalette::violet}) {
        EXPECT_EQ(appearance.icon(palette).pixmap(64).toImage(), first) << palette.rawValue();
        EXPECT_EQ(appearance.icon(palette).cacheKey(), terracotta.cacheKey()) << palette.rawValue();
    }
}

} // namespace
