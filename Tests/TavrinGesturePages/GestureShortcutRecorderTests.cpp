/*
 * Drives a shortcut recorder whose label, key code and modifier flags are bound to plain
 * variables, and checks what each recording leaves in them. A click starts a recording and makes
 * the button the session's current recorder. The key then arrives either as an AppEvent handed to
 * record() or as a Qt key press sent to the button, and both ways must give the same kind of
 * result. Recording a key, pressing Escape, losing focus or deleting the recorder must each end
 * the recording and clear the session's pointer.
 */
#include "Ombrisk/Widgets/ButtonArrows.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"

#include "SystemValues/EventConstants.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Tavrin::GestureShortcutRecorder;
using Tavrin::ShortcutRecordingSession;

namespace {

// The recorder reads and writes through getter and setter pairs that capture this fixture, so a
// test sees a result directly in the members. The members behind the pairs are declared before the
// window, so they are destroyed after it and the widgets never outlive what they are bound to.
class GestureRecorder : public ::testing::Test {
protected:
    std::string label;
    // The code and flags start at non-zero values so that a recording which leaves them alone can
    // be told from one that writes zeros.
    std::uint16_t code = 7;
    std::uint64_t flags = 9;
    QWidget window;
    QLineEdit *note = new QLineEdit;
    GestureShortcutRecorder *recorder = new GestureShortcutRecorder(
        {[this] { return label; }, [this](const std::string &v) { label = v; }},
        {[this] { return code; }, [this](const std::uint16_t &v) { code = v; }},
        {[this] { return flags; }, [this](const std::uint64_t &v) { flags = v; }});

    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        // Adding the widgets to the layout makes the window their parent, which is what deletes
        // them at the end of a test.
        layout->addWidget(recorder);
        layout->addWidget(note);
        window.show();
        // Focus moves only inside the active window.
        QApplication::setActiveWindow(&window);
    }
    GestureShortcutRecorder::RecorderButton &button() { return recorder->button(); }
    // The characters stay unset for a key that prints nothing, as in the F5 case.
    static SystemValues::AppEvent keyDown(std::uint16_t keyCode, std::uint64_t modifiers,
                                          std::optional<std::string> characters = std::nullopt) {
        SystemValues::AppEvent event;
        event.type = SystemValues::EventType::KeyDown;
        event.keyCode = keyCode;
        event.modifierFlags = modifiers;
        event.charactersIgnoringModifiers = characters;
        return event;
    }
};

TEST_F(GestureRecorder, RecordsKeyCodeModifiersAndTheWholeDisplayText) {
    EXPECT_EQ(button().text(), QStringLiteral("点击录制快捷键"));
    // Control is 0x40000 and Option is 0x80000, so 0xC0000 stands for both and must be shown as ⌃⌥
    // before the letter.
    const struct {
        SystemValues::AppEvent event;
        std::uint16_t code;
        std::uint64_t flags;
        std::string label;
    } cases[]{
        {keyDown(4, 0x40000, "h"), 4, 0x40000, "⌃H"},
        {keyDown(4, 0xC0000 | 0x10000, "h"), 4, 0xC0000, "⌃⌥H"}, // Caps Lock is dropped
        {keyDown(96, 0), 96, 0, "F5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        button().click();
        // Must hold before going on, because the event is then delivered through the session's
        // pointer and not through the button.
        ASSERT_EQ(ShortcutRecordingSession::recorder(), &button());
        EXPECT_EQ(button().text(), QStringLiteral("按下快捷键…"));
        ShortcutRecordingSession::recorder()->record(c.event);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(button().text(), QString::fromStdString(c.label));
        EXPECT_FALSE(button().isRecording());
        EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);
    }
}

TEST_F(GestureRecorder, AKeyPressThatReachesTheFocusedButtonIsRecordedToo) {
    button().click();
    // The modifiers go down first, each a key press of its own in Qt: they do not end the recording.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Meta, Qt::MetaModifier, 59, 59, 0x40000);
    QApplication::sendEvent(&button(), &control);
    QKeyEvent option(QEvent::KeyPress, Qt::Key_Alt, Qt::MetaModifier | Qt::AltModifier, 58, 58, 0xC0000);
    QApplication::sendEvent(&button(), &option);
    EXPECT_TRUE(button().isRecording());
    EXPECT_EQ(label, "");
    // The event carries no text, so the H in the label has to come from the key itself. The
    // expected code 4 and flags 0xC0000 are the native values passed as the last two arguments.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::MetaModifier | Qt::AltModifier, 4, 4, 0xC0000);
    QApplication::sendEvent(&button(), &press);
    EXPECT_EQ(label, "⌃⌥H");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(flags, 0xC0000u);
}

// While it records, the recorder takes every key: an arrow, which the buttons' arrow rule swallows
// on any other button, reaches it through the application and is recorded.
TEST_F(GestureRecorder, ArrowsReachTheRecorderPastTheButtonsArrowRule) {
    const Ombrisk::ButtonArrows arrows;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 code, flags;
        std::string label;
    } cases[]{{Qt::Key_Down, Qt::NoModifier, 125, 0, "↓"},
              {Qt::Key_Left, Qt::MetaModifier, 123, 0x40000, "⌃←"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        button().click();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.code, c.code, c.flags);
        QApplication::sendEvent(&button(), &press);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(button().isRecording());
    }
}

TEST_F(GestureRecorder, EscapeAndLeavingEndTheRecordingWithoutTouchingTheMapping) {
    button().click();
    // Escape, key code 53, goes in like any other key but cancels: the label stays empty and the
    // code and flags keep the fixture's 7 and 9.
    button().record(keyDown(53, 0));
    EXPECT_EQ(button().text(), QStringLiteral("点击重新录制"));
    EXPECT_EQ(label, "");
    EXPECT_EQ(code, 7);
    EXPECT_EQ(flags, 9u);

    button().click();
    button().click();
    EXPECT_TRUE(button().isRecording()) << "a second click goes on recording";
    // Moving the focus to the other field is the second way to cancel. It relies on SetUp having
    // activated the window.
    note->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(button().isRecording());
    EXPECT_EQ(button().text(), QStringLiteral("点击重新录制"));
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);

    button().click();
    // Deleted in the middle of a recording, when the session still points at its button. The
    // delete also takes the recorder out of the window, so it is not deleted twice; button() must
    // not be called after this.
    delete recorder;
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr) << "a removed editor leaves no recorder";
}

// Fn arrives as a change of flags and not as a key down, and the event's characters are left
// unset. The recorder has to name the key from its code alone.
TEST_F(GestureRecorder, ABareFnPressIsRecordedWithoutAskingForCharacters) {
    button().click();
    SystemValues::AppEvent fn;
    fn.type = SystemValues::EventType::FlagsChanged;
    fn.keyCode = 63;
    fn.modifierFlags = 0x800000;
    button().record(fn);
    EXPECT_EQ(code, 63);
    EXPECT_EQ(label, "fn");
}

} // namespace
