/*
 * Drives the mouse gesture sheet with synthetic Qt events and checks what it reports. Each test
 * opens a sheet through the fixture, sends a press, moves and a release to its canvas, then reads
 * the result text, the recording and the use button. A sheet opened with a callback records a
 * gesture to hand on; one opened without it is for practice. The fixture's tap is shared by its
 * sheets, and showing or hiding a sheet switches the tap's practice mode.
 */
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/PracticeCanvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using Tavrin::MouseGesturePractice;
using Tavrin::PracticeCanvas;
using Tavrin::RecordedMouseGesture;

namespace {

class PracticeSheet : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    // Built from `desktop`, so it is declared after it and destroyed before it.
    std::shared_ptr<Tavrin::MouseGestureTap> tap = Tavrin::MouseGestureTap::create(desktop);
    // Filled by the callback that `sheet(true)` installs. The sheets are locals of the tests, so
    // they are gone before this vector is.
    std::vector<RecordedMouseGesture> used;

    // Without `record` the callback stays empty, and that alone puts the sheet in practice mode.
    // The sheet comes back already shown.
    std::unique_ptr<MouseGesturePractice> sheet(bool record) {
        MouseGesturePractice::Use use;
        if (record)
            use = [this](const RecordedMouseGesture &r) { used.push_back(r); };
        auto made = std::make_unique<MouseGesturePractice>(28, use, tap.get());
        made->show();
        return made;
    }

    // `button` is the one that changed and `held` the state after the event, so a move has no
    // button and a release holds none. `sendEvent` delivers at once, so a test can check the
    // outcome on its next line.
    static void mouse(QWidget &w, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, w.mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(&w, &event);
    }
    // A stroke through `points` with one button held, released at the last point.
    static void stroke(QWidget &w, std::vector<QPointF> points, Qt::MouseButton button = Qt::RightButton,
                       Qt::KeyboardModifiers modifiers = {}) {
        // `front()` and `back()` need at least one point in the list.
        mouse(w, QEvent::MouseButtonPress, points.front(), button, button, modifiers);
        for (std::size_t i = 1; i < points.size(); ++i)
            mouse(w, QEvent::MouseMove, points[i], Qt::NoButton, button, modifiers);
        mouse(w, QEvent::MouseButtonRelease, points.back(), button, Qt::NoButton, modifiers);
    }
    // Down 120 points, then right 120 points, in 4-point steps.
    static std::vector<QPointF> lShape() {
        std::vector<QPointF> points;
        for (int i = 0; i <= 30; ++i)
            points.emplace_back(100, 60 + i * 4);
        // Starts at 1 because the first loop already ended on the corner (100, 180). The path has
        // 61 points and ends at (220, 180).
        for (int i = 1; i <= 30; ++i)
            points.emplace_back(100 + i * 4, 180);
        return points;
    }
    static void key(QWidget &w, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }
    // Leaves out the examples button, so that the lists compared hold just the buttons that close
    // the sheet.
    static QStringList buttons(QWidget &w) {
        QStringList titles;
        for (auto *b : w.findChildren<QPushButton *>())
            if (b->text() != QStringLiteral("内置轨迹示例"))
                titles << b->text();
        return titles;
    }
};

TEST_F(PracticeSheet, OpensInPracticeOrRecordModeWithItsOwnTitleAndButtons) {
    auto practice = sheet(false);
    EXPECT_EQ(practice->windowTitle(), QStringLiteral("练习手势"));
    EXPECT_EQ(practice->result(), QStringLiteral("在画板内按住右键或中键绘制，松开查看识别结果。"));
    EXPECT_EQ(buttons(*practice), QStringList{"完成"});
    // Null in practice mode, so the tests that dereference it open the sheet with `record` set.
    EXPECT_EQ(practice->useButton(), nullptr);
    EXPECT_EQ(practice->canvas().size(), QSize(560, 300));

    auto record = sheet(true);
    EXPECT_EQ(record->windowTitle(), QStringLiteral("录制鼠标手势"));
    EXPECT_EQ(buttons(*record), (QStringList{"取消", "使用此手势"}));
    EXPECT_FALSE(record->useButton()->isEnabled());
    EXPECT_EQ(record->useButton()->property(Platform::AccessibilityProperties::identifier).toString(),
              QStringLiteral("mouse-gesture-use"));
}

TEST_F(PracticeSheet, ARightButtonLIsRecordedAndNamedDownThenRight) {
    auto record = sheet(true);
    stroke(record->canvas(), lShape());
    EXPECT_EQ(record->result(), QStringLiteral("已录制：右键 · 一笔轨迹"));
    ASSERT_TRUE(record->recorded());
    EXPECT_TRUE(record->useButton()->isEnabled());
    EXPECT_EQ(record->recorded()->button, Sorvik::MouseGestureButton::right);
    EXPECT_EQ(record->recorded()->modifiers, 0u);
    ASSERT_TRUE(record->recorded()->pattern());
    // The 61 points reduce to one letter for each straight run.
    EXPECT_EQ(record->recorded()->pattern()->rawValue(), "D,R");
    EXPECT_EQ(record->canvas().points().front(), QPointF(100, 60));
}

TEST_F(PracticeSheet, AMiddleButtonStrokeKeepsTheShiftItBeganWith) {
    auto record = sheet(true);
    // The helper sends Shift with the press, the moves and the release alike. It comes out as ⇧ in
    // the text and as 0x20000 in the recorded modifiers.
    stroke(record->canvas(), lShape(), Qt::MiddleButton, Qt::ShiftModifier);
    EXPECT_EQ(record->result(), QStringLiteral("已录制：⇧中键 · 一笔轨迹"));
    ASSERT_TRUE(record->recorded());
    EXPECT_EQ(record->recorded()->button, Sorvik::MouseGestureButton::middle);
    EXPECT_EQ(record->recorded()->modifiers, 0x20000u);
}

TEST_F(PracticeSheet, ShortStrokesEscapeAndLeavingTheCanvasEachEndWithoutARecording) {
    auto record = sheet(true);
    auto &canvas = record->canvas();
    // A good stroke goes first, so that the disabled button below shows that a short stroke drops
    // the earlier recording.
    stroke(canvas, lShape());
    stroke(canvas, {{200, 100}, {200, 100}});
    EXPECT_EQ(record->result(), QStringLiteral("轨迹太短，请按住右键画得更大一些。"));
    EXPECT_FALSE(record->useButton()->isEnabled());

    stroke(canvas, lShape());
    // Escape comes after the release here, and still clears both the drawn points and the finished
    // recording.
    key(canvas, Qt::Key_Escape);
    EXPECT_EQ(record->result(), QStringLiteral("已取消绘制"));
    EXPECT_TRUE(canvas.points().empty());
    EXPECT_FALSE(record->recorded());

    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(canvas, QEvent::MouseMove, {140, 100}, Qt::NoButton, Qt::RightButton);
    // The canvas is 560 wide, so x = 600 is outside it and ends the stroke while the button is
    // still held.
    mouse(canvas, QEvent::MouseMove, {600, 100}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(record->result(), QStringLiteral("录制已取消：请在画板内完成较短的轨迹。"));
    // The press and the first move; the point outside is not added.
    EXPECT_EQ(canvas.points().size(), 2u);
    // The late release, back inside the canvas, must neither record the stroke nor replace the
    // message.
    mouse(canvas, QEvent::MouseButtonRelease, {140, 100}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(record->result(), QStringLiteral("录制已取消：请在画板内完成较短的轨迹。"));
    EXPECT_FALSE(record->recorded());
}

TEST_F(PracticeSheet, TheLeftButtonDrawsNothing) {
    auto record = sheet(true);
    stroke(record->canvas(), lShape(), Qt::LeftButton);
    EXPECT_TRUE(record->canvas().points().empty());
    EXPECT_EQ(record->result(), QStringLiteral("在画板内按住右键或中键绘制，松开查看识别结果。"));
}

TEST_F(PracticeSheet, UseHandsTheRecordingOnOnceAndCancelHandsNothing) {
    auto record = sheet(true);
    stroke(record->canvas(), lShape());
    // A copy, so the comparison does not depend on what the sheet holds after the click has closed
    // it.
    const RecordedMouseGesture held = *record->recorded();
    record->useButton()->click();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used.front(), held);
    EXPECT_FALSE(record->isVisible());

    // `used` still holds the first sheet's gesture, so a size of 1 at the end means that
    // cancelling added nothing.
    auto again = sheet(true);
    stroke(again->canvas(), lShape());
    for (auto *b : again->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("取消"))
            b->click();
    EXPECT_EQ(used.size(), 1u);
    EXPECT_FALSE(again->isVisible());
}

TEST_F(PracticeSheet, TheTapIsInPracticeModeExactlyWhileTheSheetIsShown) {
    EXPECT_FALSE(tap->practiceMode());
    auto practice = sheet(false);
    EXPECT_TRUE(tap->practiceMode());
    practice->reject();
    EXPECT_FALSE(tap->practiceMode());
    practice->show();
    EXPECT_TRUE(tap->practiceMode());
    // Destroying a sheet that is still shown has to leave practice mode too, without a `reject()`
    // first.
    practice.reset();
    EXPECT_FALSE(tap->practiceMode());
}

} // namespace
