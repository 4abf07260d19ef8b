/*
 * Checks how a key event becomes a bound shortcut, first through the plain rules for which events
 * a recording takes, then with buttons in a shown window, and last by way of the keyboard tap. In
 * the window tests a click makes the button the one recorder of the shared session, and an event
 * sent through the fake desktop's local monitors is either consumed or passed on. An accepted
 * shortcut travels through the setter into the fixture's binding. The session is reached by static
 * calls, so these tests look at it and at the monitor count to see that a recording has really
 * ended.
 */
#include "Platform/AccessibilityProperties.h"
#include "ShellFixture.h"

#include "SystemValues/EventConstants.h"
#include "Tavrin/Recording/ShortcutRecordingSession.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gmock/gmock.h>

using LunketCore::Shortcut;
using Tavrin::KeyboardShortcutRecorder;
using Tavrin::RecorderButton;
using Tavrin::ShortcutRecording;
using Tavrin::ShortcutRecordingSession;

namespace {

// One bit each, so they combine with |: control | option is 0xC0000.
constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, fnFlag = 0x800000;

SystemValues::AppEvent keyEvent(std::uint32_t type, std::uint16_t keyCode, std::uint64_t flags,
                                const char *characters = "") {
    SystemValues::AppEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    // A modifier change carries no characters, so the argument is ignored for that type and the
    // field keeps its default.
    if (type != SystemValues::EventType::FlagsChanged)
        event.charactersIgnoringModifiers = characters;
    return event;
}

SystemValues::AppEvent keyDown(std::uint16_t keyCode, std::uint64_t flags, const char *characters = "") {
    return keyEvent(SystemValues::EventType::KeyDown, keyCode, flags, characters);
}

// Which events a recording takes, and what it makes of them.
TEST(ShortcutRecording, TakesKeyDownsAndFnPressesKeepingOnlyTheFourModifiers) {
    // `recorded` counts only where `acceptable` is true. There, nullopt means that the event is
    // taken but gives no shortcut, as with Escape.
    struct Case {
        const char *name;
        SystemValues::AppEvent event;
        bool acceptable;
        std::optional<Shortcut> recorded;
    };
    using SystemValues::EventType::FlagsChanged, SystemValues::EventType::KeyUp;
    // The dropped bits in numbers: flags 0x50001 come out as 0x40000, control alone. Fn is dropped
    // from the flags too, and survives as key code 63 with the label "fn".
    for (const auto &c : std::vector<Case>{
             {"⌃⌥H", keyDown(4, control | option, "h"), true, Shortcut(4, control | option, "H")},
             {"Caps Lock and device bits dropped", keyDown(4, control | 0x10000 | 0x1, "h"), true,
              Shortcut(4, control, "H")},
             {"Fn alone", keyEvent(FlagsChanged, 63, fnFlag), true, Shortcut(63, 0, "fn")},
             {"Fn with Shift", keyEvent(FlagsChanged, 63, fnFlag | shift), true, Shortcut(63, shift, "fn")},
             {"Fn released", keyEvent(FlagsChanged, 63, 0), false, std::nullopt},
             {"Shift alone", keyEvent(FlagsChanged, 56, shift), false, std::nullopt},
             {"a key-up", keyEvent(KeyUp, 4, control, "h"), false, std::nullopt},
             {"Escape cancels", keyDown(53, 0), true, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortcutRecording::acceptable(c.event), c.acceptable);
        if (c.acceptable) {
            EXPECT_EQ(ShortcutRecording::shortcutOf(c.event), c.recorded);
        }
    }
}

// A recorder in a shown, active window over the fake desktop's local monitors.
class Recorder : public ::testing::Test {
protected:
    // Declared before the window, so destroyed after it: the recorders, which use these monitors
    // and the binding below, go first.
    PlatformFakes::FakeDesktop desktop;
    Shortcut bound;
    int writes = 0;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);

    // The recorder reads and writes `bound` through the two lambdas, and `writes` counts the
    // setter's calls. Adding it to the layout makes it a child of the window, which then owns it.
    KeyboardShortcutRecorder *add(const char *title) {
        auto *recorder = new KeyboardShortcutRecorder({[this] { return bound; },
                                                       [this](const Shortcut &value) {
                                                           ++writes;
                                                           bound = value;
                                                       }},
                                                      title, desktop.localMonitors());
        layout->addWidget(recorder);
        return recorder;
    }
    void show() {
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Gives the event back when it passes and nothing when a recorder consumes it, so EXPECT_FALSE
    // on the result means the key was taken.
    std::optional<SystemValues::AppEvent> type(const SystemValues::AppEvent &event) {
        return desktop.localMonitors()->dispatch(event);
    }
};

TEST_F(Recorder, ARecordedKeyReachesTheBindingAndEndsTheRecording) {
    auto *recorder = add("录制按下的快捷键");
    show();
    auto &button = recorder->button();
    EXPECT_EQ(button.text(), QStringLiteral("录制按下的快捷键"));
    button.click();
    EXPECT_TRUE(button.isRecording());
    EXPECT_EQ(ShortcutRecordingSession::recorder(), &button);
    EXPECT_EQ(button.text(), QString::fromUtf8(RecorderButton::recordingTitle));
    // A modifier alone is no shortcut: the recording goes on and the event passes.
    EXPECT_TRUE(type(keyEvent(SystemValues::EventType::FlagsChanged, 59, control)));
    EXPECT_TRUE(button.isRecording());
    EXPECT_FALSE(type(keyDown(4, control | option, "h")));
    EXPECT_EQ(bound, Shortcut(4, control | option, "H"));
    EXPECT_FALSE(button.isRecording());
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);
    // The monitor lives only as long as the recording; one left behind could go on swallowing keys
    // typed in the window.
    EXPECT_EQ(desktop.localMonitors()->liveMonitors(), 0);
    EXPECT_EQ(button.text(), QStringLiteral("⌃⌥H"));
    // The accessible name stays the title while the value carries the shortcut, so the two
    // recorders of a rule can still be told apart once they are filled.
    EXPECT_EQ(button.accessibleName(), QStringLiteral("录制按下的快捷键"));
    EXPECT_EQ(button.property(Platform::AccessibilityProperties::value).toString(), QStringLiteral("⌃⌥H"));
}

TEST_F(Recorder, EscapeEndsWithoutAShortcutAndASecondClickKeepsRecording) {
    bound = Shortcut(4, control, "H");
    auto &button = add("录制发送的快捷键")->button();
    show();
    button.click();
    // The second click neither stops the recording nor installs a second monitor, hence the count
    // of 1 below.
    button.click();
    EXPECT_TRUE(button.isRecording());
    EXPECT_EQ(desktop.localMonitors()->liveMonitors(), 1);
    EXPECT_FALSE(type(keyDown(53, 0)));
    // Counted as well as compared, because writing the old shortcut back would leave `bound` equal
    // and go unnoticed.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(bound, Shortcut(4, control, "H"));
    EXPECT_FALSE(button.isRecording());
}

TEST_F(Recorder, OnlyTheLastRecorderRecordsAndLeavingEndsIt) {
    auto &first = add("录制按下的快捷键")->button();
    auto &second = add("录制发送的快捷键")->button();
    auto *field = new QLineEdit;
    layout->addWidget(field);
    show();
    first.click();
    // Starting the second recorder ends the first one's recording, since the session holds a
    // single button.
    second.click();
    EXPECT_FALSE(first.isRecording());
    EXPECT_EQ(ShortcutRecordingSession::recorder(), &second);
    // Focus moving to a text field ends it; the window losing key status does not.
    second.click();
    window.clearFocus();
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(second.isRecording());
    // A key typed while the window is not key passes and the recording goes on.
    EXPECT_TRUE(type(keyDown(4, control, "h")));
    QApplication::setActiveWindow(&window);
    // The button needs the focus first, or the field taking it would not be a loss of focus for
    // the button.
    second.setFocus();
    field->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(second.isRecording());
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);
    // Destroyed while recording: no recorder, no monitor.
    first.click();
    // The reference dangles from here on, so the checks below ask only the session and the
    // monitors.
    delete &first;
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);
    EXPECT_EQ(desktop.localMonitors()->liveMonitors(), 0);
}

// The binding holds a key code and a modifier, yet the button shows its title, as it does before
// anything is recorded.
TEST_F(Recorder, AnUnlabelledShortcutShowsThePlaceholder) {
    bound = Shortcut(4, control, "");
    auto &button = add("录制按下的快捷键")->button();
    EXPECT_EQ(button.text(), QStringLiteral("录制按下的快捷键"));
}

class RecorderHandOff : public ShellFixture {};

// With the program in front the keyboard tap hands ⌃H to the recorder: the arrow layer's ⌃H never
// fires, and the key never reaches the engine.
TEST_F(RecorderHandOff, TheKeyboardTapGivesTheRecorderTheKeyInsteadOfTheEngine) {
    desktop.trust().setTrusted(true);
    auto model = makeModel();
    // Without an installed tap the injected key would reach nobody, and the checks below would say
    // nothing about the hand-off.
    ASSERT_TRUE(keyboardInstalled());
    std::vector<Shortcut> recorded;
    RecorderButton button(nullptr);
    QObject::connect(&button, &RecorderButton::recorded,
                     [&](const Shortcut &shortcut) { recorded.push_back(shortcut); });
    button.beginRecording();
    desktop.workspace().setFrontmost(desktop.workspace().own());
    // Press and release are both injected, and ElementsAre then wants exactly one shortcut: the
    // release must not record a second.
    for (const bool down : {true, false}) {
        auto event = SystemValues::Event::keyboard(4, down);
        event.flags |= control;
        desktop.events().inject(event);
        desktop.settle();
    }
    EXPECT_THAT(recorded, testing::ElementsAre(Shortcut(4, control, "H")));
    // Feedback still at its default shows that the engine did not act on the key.
    EXPECT_EQ(model->feedback(), Tavrin::InputModel::defaultFeedback);
    EXPECT_EQ(ShortcutRecordingSession::recorder(), nullptr);
    model->stop();
}

} // namespace
