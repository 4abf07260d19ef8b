/*
 * Checks the mouse settings page against the model behind it: the gesture list, its status line,
 * the start distance, the scope sidebar and the whole window in two palettes. The tests act
 * through the widgets or commit to the gesture store, then read the other side to see that it
 * followed. Where a change reaches the widgets through the event loop, `settle()` must run before
 * they are read again. Several tests fetch the rows anew after a change instead of keeping the
 * earlier pointers.
 */
#include "ShellFixture.h"

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Mouse/MouseGestureEditor.h"
#include "Tavrin/Settings/Mouse/MouseGesturePane.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"
#include "Tavrin/Settings/Mouse/MouseGestureScopeSidebar.h"
#include "Tavrin/Settings/Mouse/MousePane.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"
#include "Tavrin/Settings/Rules/ScopeRow.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/LoginItemSettings.h"
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Window/TavrinIconRenderer.h"
#include "Tavrin/Window/UnifiedView.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using Tavrin::InputModel;
using Tavrin::MouseGesturePane;

namespace {

// The model is a member of this class, so it is destroyed before the base fixture and the desktop
// that it was made with.
class MousePage : public ShellFixture {
protected:
    // Runs before each test, so changes to the rules or preferences in one test do not reach the
    // next.
    void SetUp() override {
        model = makeModel();
        desktop.trust().setTrusted(true);
    }
    Tavrin::MouseGestureStore &gestures() { return model->mouseGestures(); }
    // Handles the events already pending and returns, without waiting for later ones.
    static void settle() { QApplication::processEvents(); }
    std::unique_ptr<InputModel> model;
};

TEST_F(MousePage, OpensOnScrollingAndSwitchesToTheGestureSection) {
    Tavrin::MousePane page(desktop, *model);
    // A null cast means that the section on show is some other page than the gesture pane.
    EXPECT_EQ(qobject_cast<MouseGesturePane *>(&page.section()), nullptr);
    page.picker().segment(InputModel::gestureSection)->click();
    settle();
    // The section is asked for again, as the click has put another widget in its place.
    auto *pane = qobject_cast<MouseGesturePane *>(&page.section());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->listTitle().text(), QStringLiteral("手势映射 · 所有应用"));
    const auto rows = pane->rows();
    ASSERT_EQ(rows.size(), gestures().rules().size());
    // Ends the test here if there are no rows, since `front()` on an empty list is undefined.
    ASSERT_FALSE(rows.empty());
    const auto &first = rows.front()->rule();
    EXPECT_EQ(rows.front()->findChild<Tavrin::MousePatternPreview *>()->pattern(), first.pattern);
    EXPECT_EQ(rows.front()->enableSwitch().accessibleName(),
              QStringLiteral("启用 ") + QString::fromStdString(first.name));
}

TEST_F(MousePage, SummariesReadModifiersButtonTriggerAndAction) {
    Sorvik::MouseGestureRule rule("新标签", Sorvik::MousePattern::l, Domvel::Action::newTab);
    rule.modifiers = 0x100000;
    // The first two arrows, ↓ →, are the pattern; the third only separates the trigger from the
    // action. 0x100000 reads as ⌘.
    EXPECT_EQ(Tavrin::MouseGestureRuleRow::summary(rule), QStringLiteral("⌘右键 · ↓ → → 打开新标签"));
    // For a shortcut action the keys themselves, ⌘W, stand where the action's title stood.
    rule.action = Domvel::Action::shortcut;
    rule.shortcut = LunketCore::Shortcut(13, 0x100000, "W");
    EXPECT_EQ(Tavrin::MouseGestureRuleRow::summary(rule), QStringLiteral("⌘右键 · ↓ → → ⌘W"));
}

TEST_F(MousePage, TheStatusTellsTheFirstReasonThatHolds) {
    MouseGesturePane pane(desktop, model->mouseGestures(), *model);
    // Asks the static function afresh at each call, so the expected text does not come from the
    // pane's own label.
    auto status = [&] { return QString::fromUtf8(MouseGesturePane::statusText(*model, gestures())); };
    gestures().commit([](auto &c) { c.enabled = false; });
    EXPECT_EQ(status(), QStringLiteral("鼠标手势已关闭 · 预设默认不启用"));
    // Gestures stay switched off from the step above, so two reasons hold from here on. The paused
    // module is the one told, which fixes the order of the two.
    auto preferences = model->preferences();
    preferences.mouseEnabled = false;
    model->setPreferences(preferences);
    EXPECT_EQ(status(), QStringLiteral("全局或鼠标模块已暂停"));
    // Read without `settle()`: the pane's line must already have followed the preferences when
    // `setPreferences` returns.
    EXPECT_EQ(pane.status().text(), status());
    EXPECT_EQ(pane.status().colour(), Tavrin::StatusLine::waiting());
}

TEST_F(MousePage, RulesAreSearchedSwitchedEditedAndDeleted) {
    MouseGesturePane pane(desktop, model->mouseGestures(), *model);
    const auto all = pane.rows().size();
    pane.search().setText(QStringLiteral("↓"));
    // `setText` does not emit `textEdited`, which Qt keeps for typing, so the signal is sent by
    // hand for the pane to hear of the search.
    emit pane.search().textEdited(pane.search().text());
    settle();
    const auto found = pane.rows();
    ASSERT_FALSE(found.empty());
    // Fewer rows than before, so the search has really dropped some; the loop below then checks
    // those that stayed.
    EXPECT_LT(found.size(), all);
    for (auto *row : found)
        EXPECT_NE(Tavrin::MouseGestureRuleRow::summary(row->rule()).indexOf(QStringLiteral("↓")), -1);

    // Copied before the click, because the checks that follow read the list anew and do not rely
    // on the old row pointers.
    const auto id = found.front()->rule().id;
    const bool was = found.front()->rule().enabled;
    found.front()->enableSwitch().click();
    settle();
    EXPECT_EQ(pane.rows().size(), found.size()) << "a switched rule stays listed";
    EXPECT_NE(pane.rows().front()->rule().enabled, was);
    // Flipping the switch changes the rule in place and must not open the editor.
    EXPECT_EQ(pane.editor(), nullptr);

    pane.rows().front()->editButton().click();
    ASSERT_NE(pane.editor(), nullptr);
    // The search still applies, so the first row is the rule that was switched above.
    EXPECT_EQ(pane.editor()->rule().id, id);
    pane.editor()->reject();
    settle();
    EXPECT_FALSE(gestures().editing()) << "closing the sheet ends the editing";

    pane.rows().front()->deleteButton().click();
    settle();
    // Looks through the whole configuration and not the listed rows, as a rule that the search
    // merely hides would look deleted there.
    for (const auto &rule : gestures().configuration().rules)
        EXPECT_NE(rule.id, id);
}

TEST_F(MousePage, TheStartDistanceCommitsWholePointsAndPracticeModeFollowsTheSheet) {
    MouseGesturePane pane(desktop, model->mouseGestures(), *model);
    auto &slider = pane.distance();
    // The slider's far end stands for 100 points, the largest distance it can commit.
    slider.setValue(slider.maximum());
    EXPECT_EQ(gestures().configuration().minimumDistance, 100);
    EXPECT_EQ(pane.distanceText().text(), QStringLiteral("100 pt"));
    // `positionOf` turns a distance into a slider position. 40.4 lands on 40, and both the store
    // and the text show the whole number.
    slider.setValue(slider.positionOf(40.4));
    EXPECT_EQ(gestures().configuration().minimumDistance, 40);
    EXPECT_EQ(pane.distanceText().text(), QStringLiteral("40 pt"));

    // Returns with the sheet open instead of blocking until it closes, so the test can go on to
    // look at it and reject it.
    pane.openPractice();
    ASSERT_NE(pane.practice(), nullptr);
    EXPECT_TRUE(gestures().tap().practiceMode());
    pane.practice()->reject();
    EXPECT_FALSE(gestures().tap().practiceMode());
}

// The slider's positions are whole points: each arrow key moves the start distance by one point
// and commits it, and it stops at the ends of its range.
TEST_F(MousePage, AnArrowKeyMovesTheStartDistanceByOnePoint) {
    MouseGesturePane pane(desktop, model->mouseGestures(), *model);
    auto &slider = pane.distance();
    // Committed through the store and not the slider, so the first key press also shows that the
    // slider took up the 28.
    gestures().commit([](auto &c) { c.minimumDistance = 28; });
    // Presses the key `times` times and returns the distance then in the store. Each press is
    // handled inside `sendEvent`, so no `settle()` is needed.
    const auto arrow = [&](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &press);
        }
        return gestures().configuration().minimumDistance;
    };
    EXPECT_EQ(arrow(Qt::Key_Right, 1), 29);
    EXPECT_EQ(pane.distanceText().text(), QStringLiteral("29 pt"));
    EXPECT_EQ(arrow(Qt::Key_Left, 3), 26);
    // 26 less 20 would be 6, but the range ends at 16. At the other end, 99 and five steps stop at
    // 100.
    EXPECT_EQ(arrow(Qt::Key_Left, 20), 16);
    gestures().commit([](auto &c) { c.minimumDistance = 99; });
    EXPECT_EQ(arrow(Qt::Key_Right, 5), 100);
}

TEST_F(MousePage, TheSidebarCountsEachScopesRulesAndAClickClearsTheSearch) {
    const Sorvik::MousePattern v = Sorvik::MousePattern::v;
    Sorvik::MouseGestureRule own("编辑器", v, Domvel::Action::back);
    // Ties the rule to one app; the rules for all apps carry "*" here instead.
    own.bundleID = "com.example.editor";
    gestures().commit([&own](Sorvik::MouseGestureConfiguration &c) {
        c.apps.push_back({"com.example.editor", "Editor", "/Applications/Editor.app"});
        c.rules.push_back(own);
    });
    settleStorage();
    Tavrin::MouseGestureScopeSidebar sidebar(desktop, gestures());
    std::size_t global = 0;
    // The comparison adds 1 for a global rule and 0 for another, so the editor's own rule is not
    // counted.
    for (const auto &rule : gestures().configuration().rules)
        global += rule.bundleID == "*";
    EXPECT_EQ(sidebar.globalRow().count(), int(global));
    EXPECT_TRUE(sidebar.globalRow().selected());
    // `rows()` holds the app scopes and leaves out the global row, which has its own accessor.
    ASSERT_EQ(sidebar.rows().size(), 1u);
    EXPECT_EQ(sidebar.rows()[0]->count(), 1);
    // Set beforehand, so that the empty search after the click shows that choosing a scope cleared
    // it.
    gestures().setSearch("x");
    sidebar.rows()[0]->click();
    EXPECT_EQ(gestures().selectedScope(), "com.example.editor");
    EXPECT_EQ(gestures().search(), "");
    settle();
    // The store changes within the click; the row's selected look is checked after the events have
    // run.
    EXPECT_TRUE(sidebar.rows()[0]->selected());
}

// The twin lists differ in their rows: the mouse gestures' are padded 10 on all four edges and draw
// the count in the row's own colour (the accent while selected), the keyboard's keep 8 above and
// below and a grey count.
TEST_F(MousePage, TheGestureScopeRowsArePaddedAlikeAndCountInTheRowsColour) {
    Tavrin::MouseGestureScopeSidebar gestureList(desktop, gestures());
    Tavrin::KeyboardScopeSidebar keyboardList(desktop, model->keyboard());
    struct Case {
        const char *list;
        // Refers to a row inside one of the sidebars above, which must outlive the cases.
        Tavrin::ScopeRow &row;
        QMargins padding;
        bool countLikeName;
    };
    for (const auto &c :
         std::vector<Case>{{"mouse gestures", gestureList.globalRow(), {10, 10, 10, 10}, true},
                           {"keyboard", keyboardList.globalRow(), {10, 8, 10, 8}, false}}) {
        SCOPED_TRACE(c.list);
        // The colours are compared on selected rows, where the accent applies.
        ASSERT_TRUE(c.row.selected());
        // `QMargins` takes left, top, right, bottom, so {10, 8, 10, 8} is 8 above and below.
        EXPECT_EQ(c.row.layout()->contentsMargins(), c.padding);
        // Direct children alone, in the order they were added: the name first, then the count.
        const auto labels = c.row.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 2);
        const auto colour = [](QLabel *label) {
            // The rows have not been shown, so their style may not be applied yet; the palette
            // read without this could be the unstyled one.
            label->ensurePolished();
            return label->palette().color(label->foregroundRole());
        };
        // Compares the two labels with each other, which keeps the test free of any fixed accent
        // colour.
        EXPECT_EQ(colour(labels[1]) == colour(labels[0]), c.countLikeName);
        EXPECT_EQ(labels[1]->font().family() == QStringLiteral("monospace"), !c.countLikeName);
    }
}

// The pages as the settings window shows them, light and dark, at the window's size: written as
// PNG files when TAVRIN_PAGE_CAPTURES names a folder, and probed here either way.
TEST_F(MousePage, TheWindowShowsEachPageInLightAndDark) {
    Ombrisk::AppearanceModel appearance(Ombrisk::NativeAccentPalette::terracotta, "palette",
                                        desktop.preferences().standard(),
                                        Tavrin::TavrinIconRenderer::builder(desktop), nullptr);
    Tavrin::LoginItemSettings loginItem(desktop.loginItems());
    Tavrin::AppVisibilitySettings visibility(desktop.preferences().standard());
    const QPalette light = QApplication::palette();
    // Starts as a copy of the light palette, so roles not set below, the highlight among them,
    // stay the same in both.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(40, 40, 40));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // Empty when the variable is not set, and then no file is written.
    const QString folder = qEnvironmentVariable("TAVRIN_PAGE_CAPTURES");
    // A null `section` or `page` means that the step is skipped for that entry.
    const struct {
        const char *name;
        const char *module;
        const char *section;
        const char *page;
    } pages[]{
        {"mouse-gestures", InputModel::mouseModule, InputModel::gestureSection, nullptr},
        {"trackpad-mappings", InputModel::trackpadModule, nullptr, Tavrin::Store::mappingsPage},
        {"trackpad-recognition", InputModel::trackpadModule, nullptr, Tavrin::Store::recognitionPage},
        {"trackpad-settings", InputModel::trackpadModule, nullptr, Tavrin::Store::settingsPage},
    };
    for (const auto &[appearanceName, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        // Set before the view is built, so that the view starts out with these colours.
        QApplication::setPalette(palette);
        for (const auto &p : pages) {
            SCOPED_TRACE(std::string(p.name) + " " + appearanceName);
            if (p.section)
                model->setMouseSection(p.section);
            if (p.page)
                model->trackpad().setPage(p.page);
            model->setModule(p.module);
            // A new view for each page and palette, destroyed at the end of the round. The model
            // is shared, so its module and page are set anew each time.
            Tavrin::UnifiedView view(desktop, *model, appearance, loginItem, visibility, nullptr);
            view.resize(1140, 820);
            view.show();
            settle();
            const QImage image = view.grab().toImage();
            // `grab()` gives device pixels, so this size also relies on a scale factor of 1.
            EXPECT_EQ(image.size(), QSize(1140, 820));
            // The page's canvas colour far right of the sidebar, and something drawn on the page.
            EXPECT_EQ(image.pixelColor(1130, 810).lightness() < 128, palette == dark);
            // One file per round, such as mouse-gestures-light.png.
            if (!folder.isEmpty())
                image.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(p.name, appearanceName)));
        }
    }
    // The palette belongs to the application, so tests run later in this process would otherwise
    // draw in dark.
    QApplication::setPalette(light);
}

} // namespace
