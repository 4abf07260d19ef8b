/*
 * Runs the mouse gesture editor against a real store kept in a temporary folder. A rule being
 * edited lives in the sheet until it is saved, and a new one first needs a stroke drawn on the
 * canvas of a recording sheet that opens over the editor. The tests draw with synthetic mouse
 * events, type into the fields and press the buttons, then compare the sheet's texts with the rule
 * that ends up last in the store.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Kit/BoundTextEdit.h"
#include "Tavrin/Settings/Mouse/MouseGestureEditor.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/PracticeCanvas.h"
#include "Tavrin/Settings/Rules/ActionPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using Domvel::Action;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
using Tavrin::MouseGestureEditor;

namespace {

class GestureRuleEditor : public ::testing::Test {
protected:
    // Events are processed once after showing, so a recording sheet that opens along with the
    // editor is there when the test looks for it.
    std::unique_ptr<MouseGestureEditor> editor(MouseGestureRule rule) {
        auto made = std::make_unique<MouseGestureEditor>(desktop, store, std::move(rule));
        made->show();
        QApplication::processEvents();
        return made;
    }
    // Draws an L on the canvas: 40 steps of 4 points down from (100, 40) to (100, 200), then 40
    // steps to the right, ending at (260, 200). Button and modifiers are the same throughout,
    // since the recording stores them with the stroke.
    static void drawL(QWidget &canvas, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        // A move has no button of its own and only reports the one held; a release names its
        // button but no longer counts it as held.
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent event(type, at, canvas.mapToGlobal(at), b, held, modifiers);
            QApplication::sendEvent(&canvas, &event);
        };
        send(QEvent::MouseButtonPress, {100, 40}, button, button);
        for (int i = 1; i <= 40; ++i)
            send(QEvent::MouseMove, {100, 40 + i * 4.0}, Qt::NoButton, button);
        for (int i = 1; i <= 40; ++i)
            send(QEvent::MouseMove, {100 + i * 4.0, 200}, Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, {260, 200}, button, Qt::NoButton);
    }

    PlatformFakes::FakeDesktop desktop;
    // Declared before the store, so the folder outlives the store that is given its path.
    TestSupport::TemporaryFolder folder;
    Tavrin::MouseGestureStore store{desktop, folder.path()};
};

TEST_F(GestureRuleEditor, ANewRuleOpensTheRecordingAndSavesOnlyWithATrigger) {
    // Creates the rule that editing() returns. It has no trigger yet, so saving stays disabled
    // until a stroke has been accepted.
    store.newRule();
    auto sheet = editor(*store.editing());
    ASSERT_NE(sheet->recording(), nullptr) << "the recording sheet opens at once";
    EXPECT_TRUE(store.tap().practiceMode());
    EXPECT_EQ(sheet->headline().text(), QStringLiteral("尚未录制手势"));
    EXPECT_EQ(sheet->caption().text(), QStringLiteral("录制时会一起记住鼠标按钮和修饰键。"));
    EXPECT_EQ(sheet->recordButton().text(), QStringLiteral("录制轨迹…"));
    EXPECT_FALSE(sheet->saveButton().isEnabled());

    // The middle button and Shift must turn up again in the caption and in the saved rule, where
    // Shift is 0x20000.
    drawL(sheet->recording()->canvas(), Qt::MiddleButton, Qt::ShiftModifier);
    sheet->recording()->useButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(store.tap().practiceMode()) << "practice mode ends with the sheet";
    EXPECT_EQ(sheet->headline().text(), QStringLiteral("已录制的鼠标轨迹"));
    EXPECT_EQ(sheet->caption().text(), QStringLiteral("⇧中键 · 红点为起点"));
    EXPECT_EQ(sheet->recordButton().text(), QStringLiteral("重新录制…"));
    ASSERT_TRUE(sheet->saveButton().isEnabled());
    EXPECT_EQ(sheet->rule().pattern, MousePattern::down) << "the pattern stays; the stroke is added";

    sheet->saveButton().click();
    EXPECT_FALSE(sheet->isVisible());
    const auto &saved = store.configuration().rules.back();
    EXPECT_EQ(saved.id, store.editing()->id);
    EXPECT_TRUE(saved.recordedStroke.has_value());
    EXPECT_EQ(saved.button, Sorvik::MouseGestureButton::middle);
    EXPECT_EQ(saved.modifiers, 0x20000u);
}

// A new gesture's sheet opens on its name, "新手势", selected as a field a window opens on is: once
// the recording sheet over it is put away, typing replaces the name (it appended: "新手势kb gesture").
TEST_F(GestureRuleEditor, TypingIntoANewGesturesNameReplacesTheGivenName) {
    store.newRule();
    auto sheet = editor(*store.editing());
    ASSERT_NE(sheet->recording(), nullptr);
    // A window becomes active only some time after it is shown, so the test waits here and again
    // for the editor below before it relies on the focus.
    ASSERT_TRUE(TestSupport::waitFor([&] { return sheet->recording()->isActiveWindow(); }));
    sheet->recording()->reject();
    sheet->activateWindow();
    QLineEdit *name = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        // The name is assigned inside the condition. While the focus is on anything but a line
        // edit the cast gives null and the wait goes on, so the pointer is valid once the
        // assertion has passed.
        return sheet->isActiveWindow() && (name = qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    }));
    ASSERT_EQ(name->text(), QStringLiteral("新手势"));
    for (const char letter : {'k', 'b'}) {
        // The key is counted from A, so 'k' gives Key_A + 10. The line edit inserts the event's
        // text: the first letter replaces the selected name and the second is added after it,
        // which gives "kb".
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar(letter)));
        QApplication::sendEvent(name, &press);
    }
    EXPECT_EQ(sheet->rule().name, "kb");
}

TEST_F(GestureRuleEditor, AStoredPatternRuleSavesWithoutRecordingAndABlankNameTakesTheActionsTitle) {
    // The name is two spaces, which counts as blank; after the save it must read as the title of
    // the back action.
    MouseGestureRule rule("  ", MousePattern::caret, Action::back);
    rule.button = Sorvik::MouseGestureButton::middle; // the presets hold every right-button pattern
    rule.enabled = true;
    ASSERT_TRUE(store.save(rule));
    auto sheet = editor(rule);
    // The rule already has a stored pattern as its trigger, so no recording sheet opens and the
    // save button works at once.
    EXPECT_EQ(sheet->recording(), nullptr);
    EXPECT_EQ(sheet->headline().text(), QStringLiteral("倒 V 形 · ↗ ↘"));
    EXPECT_EQ(sheet->caption().text(), QStringLiteral("中键 · 红点为起点"));
    auto *note = sheet->findChild<Tavrin::BoundTextEdit *>();
    ASSERT_NE(note, nullptr);
    note->insertPlainText(QStringLiteral("网页后退"));
    sheet->saveButton().click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(store.configuration().rules.back().name, "后退");
    EXPECT_EQ(store.configuration().rules.back().note, "网页后退") << "the note typed is saved with the rule";
}

TEST_F(GestureRuleEditor, ARefusedSaveKeepsTheSheetOpenWithTheStoresReason) {
    MouseGestureRule rule("复制", MousePattern::v, Action::back);
    rule.button = Sorvik::MouseGestureButton::middle;
    ASSERT_TRUE(store.save(rule));
    // Changes only the local copy, after the store has accepted the rule with the back action. The
    // editor opens on the changed copy, and the refused save must leave the stored action at back.
    rule.action = Action::shortcut; // no shortcut recorded
    auto sheet = editor(rule);
    sheet->saveButton().click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->errorLine().text(), QStringLiteral("请录制要执行的快捷键。"));
    EXPECT_EQ(store.configuration().rules.back().action, Action::back);
}

} // namespace
