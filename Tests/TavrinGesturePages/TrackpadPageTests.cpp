/*
 * Drives the trackpad settings widgets over one store and a fake desktop, without showing their
 * windows. Input goes in as clicks, a key event or direct store setters; the checks read back the
 * store, the widgets' texts and what the fake desktop recorded. The fixture's six mappings feed
 * the tests, and their order matters because rows are addressed by index. A store change may
 * replace a list's rows, so a test that clicks one lets events run and fetches the rows again
 * before it goes on.
 */
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Trust.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Kit/BoundCombo.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Trackpad/SettingsView.h"
#include "Tavrin/Settings/Trackpad/TouchpadPane.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingList.h"
#include "Tavrin/Settings/Trackpad/TrackpadMappingRow.h"
#include "Tavrin/Settings/Trackpad/TrackpadNavigationRow.h"
#include "Tavrin/Settings/Trackpad/TrackpadOptions.h"
#include "Tavrin/Settings/Trackpad/TrackpadRecognition.h"
#include "Tavrin/Settings/Trackpad/TrackpadSidebar.h"
#include "Tavrin/Trackpad/Store.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using Domvel::Action;
using Tavrin::Store;
using Tavrin::TrackpadMappingList;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;

namespace {

// `enabled` is not a parameter and keeps the constructor's value, so the fixture's two disabled
// mappings are built in lambdas that switch it off afterwards.
Mapping mapping(std::string scope, int fingers, Motion motion, Action action, std::uint64_t modifiers = 0,
                std::optional<std::string> note = std::nullopt) {
    Mapping m(std::move(scope), Gesture{fingers, motion}, action);
    m.modifiers = modifiers;
    m.note = std::move(note);
    return m;
}

// Members are built in declaration order and destroyed in reverse: the dispatch refers to the
// desktop and the store to both, so `desktop`, `dispatch`, `store` must stay in this order.
class TrackpadPage : public ::testing::Test {
protected:
    void SetUp() override {
        store.setApps({{"com.example.editor", "Editor"}, {"com.example.mail", "Mail"}});
        // The order fixes the indexes the tests use. The list for all applications leaves out
        // `editorOnly`, so its rows are tap 0, swipe 1, noted 2, clash 3 and placeholder 4, while
        // in the store the placeholder is at 5.
        store.setMappings({tap, swipe, noted, clash, editorOnly, placeholder});
    }
    // Lets rows replaced by a store change go.
    static void settle() { QApplication::processEvents(); }
    // Keeps the list's own order and its duplicates, so comparing the result checks the sequence
    // of the rows as well as their content.
    static QStringList titles(const TrackpadMappingList &list) {
        QStringList out;
        for (auto *row : list.rows())
            out << QString::fromStdString(row->mapping().gesture.title());
        return out;
    }
    // A row without an opacity effect counts as not dimmed. The exact comparison works because 0.5
    // has an exact binary form.
    static bool dimmed(QWidget *row) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return effect && effect->opacity() == 0.5;
    }
    // Finds the first descendant whose whole text equals `text`, at any depth, or gives null.
    // Tests compare the result with null for texts that may be absent; where they click it at
    // once, the control has to exist.
    template <typename W> static W *labelled(QWidget &root, const QString &text) {
        for (auto *w : root.findChildren<W *>())
            if (w->text() == text)
                return w;
        return nullptr;
    }

    PlatformFakes::FakeDesktop desktop;
    Tavrin::TrackpadDispatch dispatch{desktop, {}};
    Store store{desktop, dispatch, {}};
    Mapping tap = mapping("*", 3, Motion::tap, Action::middleClick);
    // The modifier bits 0x140000 are what the rows test expects to read as ⌃⌘.
    Mapping swipe = mapping("*", 4, Motion::left, Action::back, 0x140000);
    Mapping noted = mapping("*", 3, Motion::up, Action::missionControl, 0, "会议时用");
    // Same scope and gesture as `tap` but switched off, so enabling it has to switch `tap` off.
    Mapping clash = [] {
        auto m = mapping("*", 3, Motion::tap, Action::newTab);
        m.enabled = false;
        return m;
    }();
    Mapping editorOnly = mapping("com.example.editor", 3, Motion::down, Action::closeTab);
    // Has no motion assigned yet; its row is listed, but its switch must stay unusable.
    Mapping placeholder = [] {
        auto m = mapping("*", 3, Motion::unassigned, Action::newTab);
        m.enabled = false;
        return m;
    }();
};

TEST_F(TrackpadPage, ThePagePickerChoosesTheBodyAndTheHeader) {
    Tavrin::TouchpadPane pane(desktop, store);
    auto &view = pane.view();
    // The body pointers are taken once, before any click, so the view has to keep its three pages
    // alive and swap between them rather than build a page anew.
    const struct {
        const char *key, *title, *subtitle;
        QWidget *body;
    } pages[]{
        {"识别", "手势识别", "放下手指，看看 Tavrin 如何感知你的动作。", (QWidget *)&view.recognition()},
        {"设置", "通用设置", "按你的习惯，调整每一次触控。", (QWidget *)&view.options()},
        {"映射", "手势映射", "轻轻一划，把常用操作交给指尖。", (QWidget *)&view.mappings()},
    };
    // The mappings page is the one shown at the start, so it comes last here and each of the three
    // clicks is a real change of page.
    for (const auto &p : pages) {
        SCOPED_TRACE(p.key);
        pane.pagePicker().segment(p.key)->click();
        EXPECT_EQ(store.page(), p.key);
        EXPECT_EQ(view.title().text(), QString::fromUtf8(p.title));
        EXPECT_EQ(view.subtitle().text(), QString::fromUtf8(p.subtitle));
        EXPECT_EQ(view.currentBody(), p.body);
    }
    // A segment is looked up by its stored key, which may differ from the label it shows.
    EXPECT_EQ(pane.pagePicker().segment("设置")->text(), QStringLiteral("灵敏度与设备"));
}

TEST_F(TrackpadPage, TheScopePickerListsTheStoredScopesAndFollowsNewOnes) {
    Tavrin::TouchpadPane pane(desktop, store);
    QStringList items;
    for (int i = 0; i < pane.scopePicker().count(); ++i)
        items << pane.scopePicker().menu().actions().at(i)->text();
    EXPECT_EQ(items, (QStringList{"所有应用", "Editor", "Mail"}));
    // Index 0 is the entry for all applications, so 1 is the first application. The signal is
    // emitted by hand to stand for a person's choice from the menu.
    pane.scopePicker().setCurrentIndex(1);
    emit pane.scopePicker().activated(1);
    EXPECT_EQ(store.selected(), "com.example.editor");
    EXPECT_EQ(pane.view().mappings().scopeTitle().text(), QStringLiteral("Editor"));

    // The application list grows before the new id is selected, so the selection names a known
    // scope. Three applications and the entry for all of them make the count of 4.
    store.setApps(
        {{"com.example.editor", "Editor"}, {"com.example.mail", "Mail"}, {"com.example.notes", "Notes"}});
    store.setSelected("com.example.notes");
    EXPECT_EQ(pane.scopePicker().count(), 4);
    EXPECT_EQ(pane.scopePicker().currentText(), QStringLiteral("Notes"));
}

TEST_F(TrackpadPage, TheStatusLineNamesTheDevicesAndTheVersion) {
    // A negative count means the touch interface is unavailable, zero that no device is present.
    // For a positive count the settings view returns a format whose %d is still to be filled,
    // while the options page has a fixed text.
    EXPECT_STREQ(Tavrin::SettingsView::deviceText(-1), "当前系统不支持触控接口");
    EXPECT_STREQ(Tavrin::SettingsView::deviceText(0), "未检测到本机触控板 · 连接后自动检测");
    EXPECT_STREQ(Tavrin::SettingsView::deviceText(2), "已连接 %d 个触控设备");
    EXPECT_STREQ(Tavrin::TrackpadOptions::deviceText(-1), "触控接口不可用");
    EXPECT_STREQ(Tavrin::TrackpadOptions::deviceText(0), "尚未检测到本机触控板 · 连接后自动检测");
    EXPECT_STREQ(Tavrin::TrackpadOptions::deviceText(2), "触控设备已连接");
    Tavrin::SettingsView view(desktop, store, true);
    EXPECT_EQ(view.deviceLine().text(), QStringLiteral("未检测到本机触控板 · 连接后自动检测"));
    // With an empty version the two spaces around it meet, hence the double space before the dot.
    EXPECT_EQ(view.versionLine().text(), QStringLiteral("Tavrin  · 仅在本机运行"))
        << "the fake bundle has no version";
}

TEST_F(TrackpadPage, AStoreErrorShowsInRedAndLocksTheSwitch) {
    Tavrin::SettingsView view(desktop, store, true);
    EXPECT_TRUE(view.enabledSwitch().isEnabled());
    store.addApplication("file:///Applications/Nothing.txt");
    // The file is read asynchronously, so the error line is checked once the store has stopped
    // reading.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store.reading(); }));
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("请选择或拖入有效的 .app 应用。"));
    // `isHidden` tells whether the line itself was hidden; `isVisible` would be false in any case,
    // as the view is never shown.
    EXPECT_FALSE(view.errorLine().isHidden());
    EXPECT_FALSE(view.enabledSwitch().isEnabled());
}

TEST_F(TrackpadPage, TheListShowsTheScopesOwnMappingsFilteredBySearch) {
    TrackpadMappingList list(
        store, [](const Mapping &) {}, true);
    EXPECT_EQ(titles(list),
              (QStringList{"三指轻点", "四指左滑", "三指上滑", "三指轻点", "自定义轨迹（待确认）"}));
    EXPECT_EQ(list.scopeHint().text(), QStringLiteral("参考图 20 项 · 专属规则优先 · 同手势互斥启用"));
    // The searches run one after another on the same list. "会议" is found in a note, and "左滑后退"
    // matches across the join of gesture and action, so the two are searched as one text without a
    // separator. A single space finds nothing, which shows that the search is not trimmed to an
    // empty one.
    const struct {
        const char *search;
        QStringList shown;
    } searches[]{
        {"三指", {"三指轻点", "三指上滑", "三指轻点"}},
        {"会议", {"三指上滑"}},
        {"左滑后退", {"四指左滑"}}, // the end of the gesture and the start of the action
        {" ", {}},
        {"", {"三指轻点", "四指左滑", "三指上滑", "三指轻点", "自定义轨迹（待确认）"}},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.search);
        list.search().setText(QString::fromUtf8(s.search));
        EXPECT_EQ(titles(list), s.shown);
    }
    list.search().setText(QStringLiteral("不存在"));
    EXPECT_NE(labelled<QLabel>(list, QStringLiteral("没有找到匹配的映射")), nullptr);
    // The search is cleared before the scope changes, so the empty list that follows comes from
    // the scope and shows its own message instead of the one for no matches.
    list.search().clear();
    store.setSelected("com.example.mail");
    EXPECT_TRUE(list.rows().empty()) << "global mappings are not an application's own";
    EXPECT_NE(labelled<QLabel>(list, QStringLiteral("为这个应用添加第一个手势")), nullptr);
    EXPECT_EQ(list.scopeHint().text(), QStringLiteral("未配置的手势沿用全局规则；关闭专属规则可屏蔽它"));
}

TEST_F(TrackpadPage, RowsShowModifiersSwitchRivalsOffAndKeepTheCursorHint) {
    TrackpadMappingList list(
        store, [](const Mapping &) {}, true);
    auto rows = list.rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(labelled<QLabel>(*rows[0], QStringLiteral("无需修饰键")), nullptr);
    EXPECT_NE(labelled<QLabel>(*rows[1], QStringLiteral("⌃⌘")), nullptr);
    EXPECT_NE(labelled<QLabel>(*rows[2], QStringLiteral("会议时用")), nullptr);
    EXPECT_EQ(rows[3]->enableSwitch().accessibleName(), QStringLiteral("启用三指轻点"));
    EXPECT_FALSE(rows[4]->enableSwitch().isEnabled()) << "an unassigned motion cannot be switched";
    EXPECT_TRUE(dimmed(rows[3]));

    rows[3]->enableSwitch().click();
    settle();
    // The click changed the store, which replaces rows; the pointers fetched before it must not be
    // used any more.
    rows = list.rows();
    EXPECT_TRUE(dimmed(rows[0])) << "its rival of the same gesture went off";
    EXPECT_FALSE(dimmed(rows[3]));

    EXPECT_EQ(rows[1]->cursorHint().accessibleName(), QStringLiteral("显示光标提示"));
    rows[1]->cursorHint().click();
    // `showCursor` starts absent, the first click stores true and the second false. Index 1 is the
    // swipe both in the list and in the store.
    EXPECT_EQ(store.mappings()[1].showCursor, std::optional<bool>(true));
    settle();
    list.rows()[1]->cursorHint().click();
    EXPECT_EQ(store.mappings()[1].showCursor, std::optional<bool>(false)) << "off is stored, not absent";
}

TEST_F(TrackpadPage, AddAndEditHandTheEditorAMappingWithoutStoringIt) {
    // Declared before the list because the list's callback holds a reference to it.
    std::vector<Mapping> edited;
    store.setSelected("com.example.editor");
    TrackpadMappingList list(
        store, [&](const Mapping &m) { edited.push_back(m); }, true);
    labelled<QAbstractButton>(list, QStringLiteral("+ 添加映射"))->click();
    ASSERT_EQ(edited.size(), 1u);
    // A new mapping takes the selected scope and starts as an enabled three-finger tap for a
    // middle click. It goes to the callback alone, so the store still holds six.
    EXPECT_EQ(edited[0].bundleID, "com.example.editor");
    EXPECT_EQ(edited[0].gesture, (Gesture{3, Motion::tap}));
    EXPECT_EQ(edited[0].action, Action::middleClick);
    EXPECT_TRUE(edited[0].enabled);
    EXPECT_EQ(store.mappings().size(), 6u);
    // The editor scope has a single mapping of its own, so row 0 is `editorOnly`, and it must
    // reach the callback unchanged in every compared field.
    list.rows()[0]->editButton().click();
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited[1], editorOnly);
    EXPECT_EQ(list.rows()[0]->editButton().toolTip(), QStringLiteral("编辑映射"));
}

TEST_F(TrackpadPage, TheSensitivitySliderSpansTheRecognisersRangeAndTheLinkOpensTheSystemSettings) {
    Tavrin::TrackpadOptions options(store, desktop.workspace(), true);
    auto &slider = options.slider();
    slider.setValue(slider.minimum());
    EXPECT_DOUBLE_EQ(store.threshold(), 0.07);
    slider.setValue(slider.maximum());
    EXPECT_DOUBLE_EQ(store.threshold(), 0.25);
    // The middle of the range is 0.07 + (0.25 - 0.07) / 2 = 0.16; the tolerance absorbs rounding.
    slider.setValue(slider.maximum() / 2);
    EXPECT_NEAR(store.threshold(), 0.16, 1e-9);
    // The other direction: a threshold set in the store moves the slider to the position it
    // computes for that value.
    store.setThreshold(0.13);
    EXPECT_EQ(slider.value(), slider.positionOf(0.13)) << "the slider follows the store";
    EXPECT_FALSE(options.hint().isHidden()) << "no device yet";
    labelled<QPushButton>(options, QStringLiteral("打开系统触控板设置"))->click();
    EXPECT_EQ(desktop.workspace().opened(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.Trackpad-Settings.extension"});
}

// The view in a window of its own: a sidebar whose rows choose the page and the scope and show
// which one is shown, whatever changed the store.
TEST_F(TrackpadPage, TheStandaloneSidebarChoosesPagesAndScopesAndShowsWhichIsShown) {
    Tavrin::SettingsView embedded(desktop, store, true);
    EXPECT_EQ(embedded.sidebar(), nullptr);
    EXPECT_EQ(embedded.minimumSize(), QSize(740, 620));
    Tavrin::SettingsView view(desktop, store, false);
    ASSERT_NE(view.sidebar(), nullptr);
    EXPECT_EQ(view.minimumSize(), QSize(980, 720));
    auto &sidebar = *view.sidebar();
    EXPECT_NE(labelled<QLabel>(sidebar, QStringLiteral("轻触一下，自有捷径")), nullptr);
    ASSERT_EQ(sidebar.scopeRows().size(), 2u);
    EXPECT_EQ(sidebar.scopeRows()[1]->text(), QStringLiteral("Mail"));
    auto &all = sidebar.allApplicationsRow();
    auto *mail = sidebar.scopeRows()[1];
    // Page rows are gathered before scope rows, so expected lists name the page first. `mail` is
    // held across the clicks, which relies on a change of selection leaving the scope rows in
    // place.
    const auto activeRows = [&] {
        QStringList out;
        for (auto *row : sidebar.pageRows())
            if (row->active())
                out << row->text();
        for (auto *row : {&all, sidebar.scopeRows()[0], mail})
            if (row->active())
                out << row->text();
        return out;
    };
    EXPECT_EQ(activeRows(), (QStringList{"手势映射", "所有应用"}));
    // Clicking a scope also leads back to the mappings page. On the other two pages no scope row
    // is marked, though the store keeps the selection: after the third click it is still Mail
    // while just "手势识别" is active.
    const struct {
        QAbstractButton *row;
        const char *page, *selected;
        QStringList active;
        QWidget *body;
    } clicks[]{
        {sidebar.pageRows()[2], "设置", "*", {"通用设置"}, &view.options()},
        {mail, "映射", "com.example.mail", {"手势映射", "Mail"}, &view.mappings()},
        {sidebar.pageRows()[1], "识别", "com.example.mail", {"手势识别"}, &view.recognition()},
        {&all, "映射", "*", {"手势映射", "所有应用"}, &view.mappings()},
        {&all, "映射", "*", {"手势映射", "所有应用"}, &view.mappings()}, // a second click keeps it
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.row->text().toStdString());
        c.row->click();
        EXPECT_EQ(store.page(), c.page);
        EXPECT_EQ(store.selected(), c.selected);
        EXPECT_EQ(activeRows(), c.active);
        EXPECT_EQ(view.currentBody(), c.body);
    }
    store.setSelected("com.example.editor");
    EXPECT_EQ(activeRows(), (QStringList{"手势映射", "Editor"})) << "a change made elsewhere shows";
}

// Removing a scope from its context menu, opened from the keyboard (the Menu key on the row Tab
// reached; the selected row reads so), takes its mappings with it, at once, and shows all
// applications; the other scopes and the global mappings stay.
TEST_F(TrackpadPage, RemovingAScopeTakesItsMappingsAndShowsAllApplications) {
    Tavrin::SettingsView view(desktop, store, false);
    auto &sidebar = *view.sidebar();
    // The scope about to be removed is the selected one, so its removal also has to move the
    // selection.
    store.setSelected("com.example.editor");
    auto *editor = sidebar.scopeRows()[0];
    EXPECT_EQ(editor->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(editor->property(Platform::AccessibilityProperties::selected).toBool());
    EXPECT_FALSE(sidebar.allApplicationsRow().property(Platform::AccessibilityProperties::selected).toBool());
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    // `sendEvent` delivers the key straight to the row, without needing focus, and returns when
    // the handler is done. The menu therefore has to open without blocking, or the checks below
    // would not be reached.
    QApplication::sendEvent(editor, &menuKey);
    QMenu *menu = editor->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), editor->mapToGlobal(QPoint(0, editor->height()))) << "under the row";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("移除应用及其映射"));
    // The entry is already active, so a keyboard user can confirm it without an arrow key.
    EXPECT_EQ(menu->activeAction(), menu->actions()[0]);
    // The removal drops the row that `editor` points to, so from here on the rows are read from
    // the sidebar again.
    menu->actions()[0]->trigger();
    settle();
    ASSERT_EQ(store.apps().size(), 1u);
    EXPECT_EQ(store.apps()[0].id, "com.example.mail");
    EXPECT_EQ(store.mappings(), (std::vector<Mapping>{tap, swipe, noted, clash, placeholder}));
    EXPECT_EQ(store.selected(), "*");
    ASSERT_EQ(sidebar.scopeRows().size(), 1u);
    EXPECT_EQ(sidebar.scopeRows()[0]->text(), QStringLiteral("Mail"));
    EXPECT_TRUE(sidebar.allApplicationsRow().active());
}

// A scope's name may be of any length: its row takes only the start as its title (what the layout
// measures and Accessibility reads) and draws what fits, ending in an ellipsis, not a name cut
// off at the row's edge.
TEST_F(TrackpadPage, TheSidebarShortensALongScopeName) {
    const std::string name(100'000, 'W');
    store.setApps({{"com.example.long", name}});
    Tavrin::SettingsView view(desktop, store, false);
    ASSERT_EQ(view.sidebar()->scopeRows().size(), 1u);
    auto &row = *view.sidebar()->scopeRows()[0];
    EXPECT_EQ(row.text(), Tavrin::SettingsStyle::bounded(name));

    constexpr int column = Tavrin::TrackpadSidebar::width - 2 * 16; // inside the sidebar's margins
    // The view is never shown, so the row gets by hand the width it would have in the sidebar.
    row.resize(column, row.sizeHint().height());
    QImage image(row.size(), QImage::Format_ARGB32);
    // On a transparent image, any pixel with alpha was painted. Rendering without the window
    // background flag keeps the row's background from counting as ink.
    image.fill(Qt::transparent);
    row.render(&image, {}, {}, QWidget::DrawChildren);
    // The last pixels of the title's box above the middle: the top of a letter cut off there, or
    // nothing above an ellipsis's dots.
    const int right = row.width() - Tavrin::TrackpadNavigationRow::padding - 1;
    // Counts painted pixels in four columns, `right - 3` to `right`, over the upper half of the
    // row; faint antialiased edges count too.
    int inked = 0;
    for (int x = right - 3; x <= right; ++x)
        for (int y = 0; y < row.height() / 2; ++y)
            inked += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_EQ(inked, 0);
}

// Only the window of its own asks for Accessibility (the trackpad page's window has its own
// banner): the banner above the list while the trust is missing, and the row of the options page.
TEST_F(TrackpadPage, OnlyTheStandaloneFormAsksForAccessibility) {
    // The desktop's trust and the dispatch's are separate states, so both are set to missing.
    desktop.trust().setTrusted(false);
    dispatch.setTrusted(false);
    Tavrin::SettingsView embedded(desktop, store, true);
    EXPECT_EQ(embedded.mappings().permissionBanner(), nullptr);
    EXPECT_EQ(embedded.options().trustText(), nullptr);
    EXPECT_EQ(labelled<QPushButton>(embedded, QStringLiteral("打开权限设置")), nullptr);

    Tavrin::SettingsView view(desktop, store, false);
    QWidget *banner = view.mappings().permissionBanner();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(view.options().trustText(), nullptr);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_NE(labelled<QLabel>(*banner, QStringLiteral("还差一步，开启辅助功能")), nullptr);
    EXPECT_EQ(view.options().trustText()->text(), QStringLiteral("辅助功能未授权"));
    // Both buttons prompt and open the system settings, so two clicks give two prompts and the
    // same address recorded twice.
    labelled<QAbstractButton>(*banner, QStringLiteral("去授权"))->click();
    labelled<QPushButton>(view.options(), QStringLiteral("打开权限设置"))->click();
    EXPECT_EQ(desktop.trust().prompts(), 2);
    EXPECT_EQ(desktop.workspace().opened(),
              (std::vector<std::string>(2, Platform::accessibilitySettingsURL)));

    // The dispatch alone changes here, and the banner and the text follow it in place: the
    // pointers taken earlier stay in use through both changes.
    dispatch.setTrusted(true);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(view.options().trustText()->text(), QStringLiteral("辅助功能已授权"));
    dispatch.setTrusted(false);
    EXPECT_FALSE(banner->isHidden());
}

} // namespace
