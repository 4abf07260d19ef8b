/*
 * Posts Control-H and Escape into the system's event stream and judges the outcome from the search
 * field's caret or from what a recorder reports. `run` loads the arrow rules into the keyboard tap
 * and brings the window forward, then exercises the field, a keyboard recorder and a gesture
 * recorder in turn. Both recorder blocks finish with the same focus-loss step, which relies on the
 * rules still being in force. Waits poll a condition up to a bound, and the state found afterwards
 * decides. Each suspension lets the event loop run, so widgets are held through QPointer and one
 * that has gone becomes a thrown error.
 */
#include "Tavrin/Verification/Input/InAppInputVerification.h"

#include "LunketCore/Configuration.h"
#include "LunketCore/DirectionLayer.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Recording/ShortcutRecording.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"
#include "Tavrin/Settings/Trackpad/GestureShortcutRecorder.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace Tavrin {

namespace {

constexpr std::uint16_t keyH = 4;
constexpr std::uint16_t keyEscape = 53;
constexpr std::uint64_t controlFlag = 0x40000;
// Bits 17 to 20: Shift, Control, Option and Command. Caps Lock and the per-device bits fall
// outside, so they cannot spoil a comparison made under this mask.
constexpr std::uint64_t modifierMask = 0x1E0000;
constexpr double settle = 0.3;
// How long a posted key may take to come back through the desktop and the taps.
constexpr double keyArrives = 10;

// Depth first in child order; a line edit is taken without looking inside it.
QLineEdit *findSearchField(QWidget &widget) {
    // A line edit with another placeholder gives null for its own branch only; the caller's loop
    // goes on with the next sibling.
    if (auto *field = qobject_cast<QLineEdit *>(&widget))
        return field->placeholderText() == QString::fromUtf8(InAppInputVerification::searchPlaceholder)
                   ? field
                   : nullptr;
    for (auto *child : widget.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *found = findSearchField(*child))
            return found;
    return nullptr;
}

// A recorder the check put into the window, over the page where a recorder would sit, taken out
// again however the check ends.
template <typename Button> class TemporaryRecorder {
public:
    // Setting the parent hands ownership to the window and hides the button, so `show` has to come
    // after it.
    TemporaryRecorder(Button *made, QWidget &window) : button_(made) {
        made->setParent(&window);
        made->setGeometry(330, 100, 280, 48);
        made->show();
    }
    // If the window was destroyed first it took the button along; the QPointer is then null and
    // the delete does nothing.
    ~TemporaryRecorder() { delete button_.data(); }
    TemporaryRecorder(const TemporaryRecorder &) = delete;
    TemporaryRecorder &operator=(const TemporaryRecorder &) = delete;

    Button &operator*() const {
        if (!button_)
            throw Base::Error(InAppInputVerification::errorDomain, 1, "设置窗口已关闭");
        return *button_;
    }
    // Typed as the common base, so both kinds of recorder can go through
    // `recordingEndsOnFocusLoss`.
    QPointer<QPushButton> pointer() const { return QPointer<QPushButton>(button_.data()); }

private:
    QPointer<Button> button_;
};

// Flags 0x40100 with key 4 match, since the mask leaves 0x40000; 0x60000, which adds Shift, does
// not.
bool isControlH(std::uint16_t keyCode, std::uint64_t modifiers) {
    return keyCode == keyH && (modifiers & modifierMask) == controlFlag;
}

} // namespace

Base::Error InAppInputVerification::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

void InAppInputVerification::focusSearch(QLineEdit &field, QWidget &window) {
    field.setText(QString::fromUtf8(searchText));
    window.activateWindow();
    field.setFocus(Qt::OtherFocusReason);
    // Set last, so the caret stands at 5 whatever the new text and the focus change did to it.
    // `assertSearch` counts its one step back from here.
    field.setCursorPosition(5);
    // The field sits below the page's fold: scrolled into view, the picture after it shows it.
    for (auto *ancestor = field.parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(ancestor)) {
            area->ensureWidgetVisible(&field);
            break;
        }
    // Qt reports no focus widget while none of the application's windows is active, so a failed
    // activation is caught here as well.
    if (QApplication::focusWidget() != &field)
        throw failure("搜索框未获得焦点");
}

void InAppInputVerification::send(Platform::Desktop &desktop, std::uint16_t keyCode, std::uint64_t flags) {
    // Looked up anew for each key, right before posting: the events go to whichever application is
    // in front, and the user may have switched since the last one.
    const auto front = desktop.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != ::getpid())
        throw failure("前台应用改变，停止验证输入");
    for (const bool down : {true, false}) {
        auto event = desktop.events().createKeyboardEvent(nullptr, keyCode, down);
        if (!event)
            throw failure("无法创建合成按键事件");
        event->flags = flags;
        desktop.events().post(SystemValues::TapPoint::HID, *event);
    }
}

void InAppInputVerification::assertSearch(QLineEdit &field) {
    if (QApplication::focusWidget() != &field || field.text() != QString::fromUtf8(searchText) ||
        field.cursorPosition() != 4 || field.hasSelectedText())
        throw failure("搜索框文字或光标位置错误");
}

QCoro::Task<> InAppInputVerification::recordingEndsOnFocusLoss(QPointer<QPushButton> recorder,
                                                               QPointer<QLineEdit> search, QWidget &window,
                                                               Platform::Desktop &desktop,
                                                               const char *message) {
    if (!recorder || !search)
        throw failure("设置窗口已关闭");
    recorder->click();
    focusSearch(*search, window);
    // The recorder arrives as a plain button, so this is a cast across to its recording interface;
    // a button without that interface throws. It has to come before the key is sent, because a
    // recorder still running would take Control-H itself.
    if (dynamic_cast<ShortcutRecording &>(*recorder).isRecording())
        throw failure(message);
    send(desktop, keyH, controlFlag);
    auto arrives = arrivesInSearch(search);
    co_await arrives;
}

QCoro::Task<> InAppInputVerification::arrivesInSearch(QPointer<QLineEdit> search) {
    // The remapped key moves the caret one place back; anything else it does fails the check once
    // the key had its time.
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    auto moved = VerificationHarness::until(
        [search] { return !search || (search->cursorPosition() == 4 && !search->hasSelectedText()); },
        keyArrives);
    co_await moved;
    if (!search)
        throw failure("找不到真实搜索框");
    // The wait looks at the caret and selection alone. A plain deletion leaves "abcd" with the
    // caret at 4 and ends the wait too; the text comparison here is what rejects it.
    assertSearch(*search);
}

// `input` and `desktop` are used by reference across every suspension, so they must outlive the
// task; `path` is a copy of its own.
QCoro::Task<> InAppInputVerification::run(QWidget &window, InputModel &input, Platform::Desktop &desktop,
                                          std::string path) {
    constexpr auto pause = &VerificationHarness::pause;
    input.setModule(InputModel::keyboardModule);
    co_await pause(settle);
    QPointer<QWidget> guarded(&window);
    // Called at each use instead of keeping a reference, so a window closed during a pause gives
    // an error, not a dangling access.
    const auto mainWindow = [&]() -> QWidget & {
        if (!guarded)
            throw failure("设置窗口已关闭");
        return *guarded;
    };
    QPointer<QLineEdit> search = findSearchField(window);
    const auto field = [&]() -> QLineEdit & {
        if (!search)
            throw failure("找不到真实搜索框");
        return *search;
    };
    // Called for its throw alone: a page without the field fails before the tap's rules are
    // replaced.
    field();

    auto &keyboard = input.keyboard();
    // The connection below has no receiver that would end it with this task, so the lambda shares
    // ownership of the counter; a plain local would be gone when a later report arrives.
    auto mappings = std::make_shared<int>(0);
    QObject::connect(&input, &InputModel::keyboardReported, [mappings] { ++*mappings; });
    LunketCore::Configuration arrows;
    // A test's broken world: the arrow layer never reaches the tap.
    if (!VerificationEnvironment::fault("missing-arrow-layer"))
        arrows.rules = LunketCore::DirectionLayer::rules();
    keyboard.applyConfiguration(arrows);
    auto preferences = input.preferences();
    // `preferences` is a copy, so switching the arrows off here does not touch the model's own
    // value.
    if (VerificationEnvironment::fault("missing-arrow-layer"))
        preferences.arrows = false;
    keyboard.setInputPreferences(preferences);
    // Without a listening tap Control-H would reach the field unmapped and show up as a wrong
    // caret; this names the real cause.
    if (!keyboard.keyboard().isListening())
        throw failure("辅助功能监听不可用");
    mainWindow().raise();
    mainWindow().activateWindow();
    // Raising orders the window within this application, activating brings the application before
    // the others. `send` refuses to post until that has happened, hence the pause that follows.
    if (const auto own = desktop.workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    co_await pause(settle);

    focusSearch(field(), mainWindow());
    send(desktop, keyH, controlFlag);
    auto arrives = arrivesInSearch(search);
    co_await arrives;
    WindowCapture::capture(&mainWindow(), path + "/search-ctrl-h.png");

    {
        // The block's end removes this recorder before the next one is placed at the same spot.
        const TemporaryRecorder<RecorderButton> recorder(new RecorderButton(desktop.localMonitors()),
                                                         mainWindow());
        std::optional<LunketCore::Shortcut> recorded;
        QObject::connect(&*recorder, &RecorderButton::recorded,
                         [&recorded](const LunketCore::Shortcut &shortcut) { recorded = shortcut; });
        const auto button = [&]() -> RecorderButton & { return *recorder; };
        // The search step has already sent a remapped key, so the count need not be zero; a rise
        // from this value on is what would show a mapping firing during the recording.
        const int before = *mappings;
        button().click();
        send(desktop, keyH, controlFlag);
        auto arrived = VerificationHarness::until([&recorded] { return recorded.has_value(); }, keyArrives);
        co_await arrived;
        if (!recorded || !isControlH(recorded->keyCode(), recorded->modifiers()) || button().isRecording() ||
            *mappings != before)
            throw failure("键盘录制未保留原始 Ctrl H，或触发了已有全局映射");
        WindowCapture::capture(&mainWindow(), path + "/record-ctrl-h.png");

        // `recorded` still holds the first result here, so the Escape step is judged by the
        // recording state and not by that value.
        button().click();
        send(desktop, keyEscape, 0);
        auto cancelled =
            VerificationHarness::until([&button] { return !button().isRecording(); }, keyArrives);
        co_await cancelled;
        if (button().isRecording())
            throw failure("Esc 未取消录制");

        co_await recordingEndsOnFocusLoss(recorder.pointer(), search, mainWindow(), desktop,
                                          "失去焦点后仍在录制");
    }

    {
        const TemporaryRecorder<GestureShortcutRecorder::RecorderButton> recorder(
            new GestureShortcutRecorder::RecorderButton, mainWindow());
        // This recorder reports through a callback with the bare key code and modifiers; the text
        // it passes as well is not needed.
        std::optional<std::pair<std::uint16_t, std::uint64_t>> recorded;
        (*recorder).onRecord = [&recorded](std::uint16_t keyCode, std::uint64_t modifiers,
                                           const std::string &) { recorded.emplace(keyCode, modifiers); };
        const auto button = [&]() -> GestureShortcutRecorder::RecorderButton & { return *recorder; };
        const int before = *mappings;
        button().click();
        send(desktop, keyH, controlFlag);
        auto arrived = VerificationHarness::until([&recorded] { return recorded.has_value(); }, keyArrives);
        co_await arrived;
        if (!recorded || !isControlH(recorded->first, recorded->second) || *mappings != before)
            throw failure("手势录制未保留原始 Ctrl H，或触发了已有全局映射");

        co_await recordingEndsOnFocusLoss(recorder.pointer(), search, mainWindow(), desktop,
                                          "手势录制失焦未取消");
    }

    std::cout << passLine << '\n' << std::flush;
}

} // namespace Tavrin
