/*
 * Checks that strokes made of posted mouse events are recorded by the practice canvas with their
 * button, modifiers and pattern, and survive a save and reload. run builds a RecordingRun that
 * owns window and tap, waits until the canvas is laid out and focused, then alternates draw with
 * checks of the recording. The last one, the W, is confirmed through an accessibility press, and
 * the copy that arrives in the callback becomes the saved rule. The action counter is never reset,
 * so a later look at it covers the earlier strokes too.
 */
#include "Tavrin/Verification/MouseGestures/MouseRecordingVerification.h"

#include "Base/Error.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Pointer/MouseGestureTap.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/PracticeCanvas.h"
#include "Tavrin/Verification/MouseGestures/SyntheticStroke.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace Tavrin {

namespace {

using Offset = MouseRecordingVerification::Offset;

constexpr SystemValues::BottomLeftRect windowFrame{160, 160, 640, 540};
constexpr double minimumDistance = 28;
constexpr double settle = 0.3;
// At 0.3 a pause, 50 pauses give the window up to 15, in the unit of the harness's pause, to
// become ready.
constexpr int readinessPauses = 50;
constexpr int releasePolls = 50;
constexpr double releasePoll = 0.1;
constexpr double dragPause = 0.01;
// Each leg of a path is cut into this many drags, so the L with two legs makes 20 and the W with
// four makes 40.
constexpr int dragSteps = 10;
constexpr int searchDepthLimit = 19;
constexpr Offset canvasStart{220, 80};
constexpr const char *useIdentifier = MouseGesturePractice::useIdentifier;

// The strokes, as offsets from the canvas point (y down).
using Path = std::vector<Offset>;
const Path lShape{{0, 0}, {0, 80}, {80, 80}};
// About 3.6 long, well below the minimumDistance of 28 given to the sheet, so the canvas is
// expected to keep no recording of it.
const Path shortClick{{0, 0}, {3, 2}};
const Path rightward{{0, 0}, {80, 0}};
const Path leftward{{0, 0}, {-80, 0}};
// The stroke that reaches furthest right and down: from the canvas point (220, 80) it gets to x
// 340 and y 190, inside the 400 by 200 that isReady demands.
const Path wShape{{0, 0}, {30, 110}, {60, 30}, {90, 110}, {120, 0}};

Base::Error failure(const std::string &text) {
    return Base::Error(MouseRecordingVerification::errorDomain, 1, text);
}

// What the check owns for its run; whatever way the run ends, the tap stops and the window closes.
struct RecordingRun {
    explicit RecordingRun(Platform::Desktop &desktop) {
        MouseGestureTap::Outputs outputs;
        // The constructor body runs after the default member initializers, so the counter declared
        // further down already exists here. The callback holds its own share of it.
        outputs.onAction = [actions = actions](const Sorvik::MouseGestureRule &, const TargetApplication &) {
            ++*actions;
        };
        tap = MouseGestureTap::create(desktop, std::move(outputs));
    }
    ~RecordingRun() {
        // The window is still null when the run ended before showWindow made it, but the tap
        // exists from construction on.
        tap->stop();
        if (window)
            window->close();
    }

    std::shared_ptr<MouseGestureTap> tap;
    std::unique_ptr<QWidget> window;
    // Not owned here: adding it to the window's layout makes the window its parent, so it is
    // deleted with the window.
    MouseGesturePractice *practice = nullptr;
    std::shared_ptr<int> actions = std::make_shared<int>(0);
    // Written by the sheet's confirmation callback, which holds its own share; empty until the
    // recording is confirmed.
    std::shared_ptr<std::optional<RecordedMouseGesture>> confirmed =
        std::make_shared<std::optional<RecordedMouseGesture>>();
};

void showWindow(Platform::Desktop &desktop, RecordingRun &run) {
    run.window = std::make_unique<QWidget>(nullptr, Qt::Window);
    run.window->setWindowTitle(QString::fromUtf8(MouseRecordingVerification::windowTitle));
    // The unique_ptr owns the window. If Qt also deleted it on close, the close in the destructor
    // would lead to a second delete.
    run.window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window shows the sheet as the settings window would, in the palette the program shows.
    GesturePageKit::takeAccent(*run.window, GesturePageKit::accent());
    const auto displays = desktop.displays().displays();
    // The frame is given from the bottom left, so converting it needs the upper edge of the first
    // display; without displays 0 stands in.
    const double top = displays.empty() ? 0 : displays.front().frame.maxY();
    const auto cg = Platform::Display::toCG(windowFrame, top);
    run.window->setGeometry(int(cg.x), int(cg.y), int(cg.width), int(cg.height));
    auto confirmed = run.confirmed;
    run.practice = new MouseGesturePractice(
        minimumDistance, [confirmed](const RecordedMouseGesture &recording) { *confirmed = recording; },
        nullptr);
    // The sheet is hosted as the window's content rather than shown as a sheet of its own.
    run.practice->setWindowFlags(Qt::Widget);
    auto *layout = new QVBoxLayout(run.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(run.practice, 0, Qt::AlignLeft | Qt::AlignTop);
    run.window->show();
    run.window->raise();
    run.window->activateWindow();
    // Raising the window orders it among windows, but the program itself must be in front as well,
    // or requireOwnFront stops the strokes.
    if (const auto own = desktop.workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
}

void startTap(RecordingRun &run) {
    auto configuration = Sorvik::MouseGestureConfiguration::presets();
    configuration.enabled = true;
    // With all preset rules on, a stroke that slipped past practice mode would have rules to
    // match, and onAction would count the result.
    for (auto &rule : configuration.rules)
        rule.enabled = true;
    run.tap->setConfiguration(std::move(configuration));
    run.tap->setEnabled(true);
    // Set before start, so the tap does not begin listening outside practice mode.
    run.tap->setPracticeMode(true);
    run.tap->start();
    if (!run.tap->isListening())
        throw failure("录制验证需要辅助功能权限");
}

// With layOut set, a pending layout pass is forced first, so that the canvas size read below is
// current.
bool isReady(QWidget &window, PracticeCanvas &canvas, bool layOut) {
    if (layOut && window.layout())
        window.layout()->activate();
    return window.isActiveWindow() && canvas.width() > 400 && canvas.height() > 200;
}

QCoro::Task<> awaitReadiness(QWidget &window, PracticeCanvas &canvas) {
    const char *notReady = "录制画板未完成布局或未获得焦点";
    int pauses = 0;
    // The state is read before each pause, so a window that is ready at once costs no wait.
    while (!isReady(window, canvas, true)) {
        if (pauses == readinessPauses)
            break;
        co_await VerificationHarness::pause(settle);
        ++pauses;
    }
    // When the full wait was used up, the state is read once as it stands, without forcing a
    // layout.
    if (pauses == readinessPauses && !isReady(window, canvas, false))
        throw failure(notReady);
    if (!isReady(window, canvas, true))
        throw failure(notReady);
    window.update();
}

// Events posted at the HID point go into the session's input, not to a chosen program. draw
// therefore calls this before the press, each drag and the release, and stops as soon as another
// program is in front.
void requireOwnFront(Platform::Desktop &desktop) {
    const auto front = desktop.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != ::getpid())
        throw failure("前台已变化，停止录制测试");
}

bool saveSwitchedOn(MouseGestureStore &store, const Sorvik::MouseGestureRule &rule) {
    // The rule's own switch is separate from the configuration's, so the latter is set in a second
    // step, which is skipped when the rule is refused.
    return store.save(rule) && store.commit([](Sorvik::MouseGestureConfiguration &configuration) {
        configuration.enabled = true;
    });
}

// Completes rule in place, so that the caller can compare the same object with what it reloads,
// and answers its id.
Base::Uuid save(Platform::Desktop &desktop, const std::filesystem::path &folder,
                const RecordedMouseGesture &recording, Sorvik::MouseGestureRule &rule) {
    rule.recordedStroke = recording.stroke;
    rule.button = recording.button;
    rule.modifiers = recording.modifiers;
    rule.shortcut = LunketCore::Shortcut(SystemValues::KeyCode::LeftArrow, 0, "←");
    rule.enabled = true;
    auto store = std::make_unique<MouseGestureStore>(desktop, folder);
    // A store that failed to load is not written to; the short circuit leaves saved false and
    // leads to the fallback below.
    bool saved = !store->loadFailed() && saveSwitchedOn(*store, rule);
    if (!saved && std::filesystem::exists(store->file())) {
        // An earlier file that cannot be read, or whose rules cannot take this one (an earlier run's
        // recording of the same trigger), has nothing to do with this recording: it is kept under a
        // name of its own, and the rule goes into a new file.
        std::filesystem::rename(store->file(),
                                folder / (std::string(MouseRecordingVerification::keptFilePrefix) +
                                          Base::Uuid::random().string() + ".json"));
        // The store is rebuilt so that it starts from the folder without the file just moved away.
        store = std::make_unique<MouseGestureStore>(desktop, folder);
        saved = saveSwitchedOn(*store, rule);
    }
    if (!saved)
        throw failure("录制规则未保存");
    return rule.id;
}

} // namespace

PracticeCanvas *MouseRecordingVerification::findCanvas(QWidget &view) {
    if (auto *canvas = qobject_cast<PracticeCanvas *>(&view))
        return canvas;
    // children() also lists layouts and other objects that are not widgets; the cast skips them.
    for (QObject *child : view.children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            if (auto *canvas = findCanvas(*widget))
                return canvas;
    return nullptr;
}

Platform::AXElementRef MouseRecordingVerification::findElement(const Platform::AXElementRef &element,
                                                               const std::string &identifier, int depth) {
    return VerificationHarness::findByIdentifier(element, identifier, searchDepthLimit, depth);
}

QCoro::Task<> MouseRecordingVerification::draw(Platform::Desktop &desktop, PracticeCanvas &canvas,
                                               std::uint32_t button, std::uint64_t flags,
                                               const std::vector<Offset> &offsets, bool cancel) {
    // Mouse events carry global coordinates. The point is taken once, so the window must stay
    // where it is for the whole stroke.
    const QPointF start = canvas.mapToGlobal(QPointF(canvasStart.x, canvasStart.y));
    const auto at = [&](Offset offset) {
        return SystemValues::Point{start.x() + offset.x, start.y() + offset.y};
    };
    const char *unmade = "无法创建录制测试的鼠标事件";
    // From the press on, this object's destructor posts the button-up if an exception leaves the
    // coroutine early.
    SyntheticStroke stroke(desktop.events(), button, flags);
    requireOwnFront(desktop);
    if (!stroke.press(at(offsets.front())))
        throw failure(unmade);
    co_await VerificationHarness::pause(settle);
    for (std::size_t i = 1; i < offsets.size(); ++i)
        for (int k = 1; k <= dragSteps; ++k) {
            const Offset a = offsets[i - 1];
            const Offset b = offsets[i];
            // k runs from 1 to 10, so a leg's start is not repeated and its end is reached
            // exactly. On the first leg of the L, k = 3 gives t = 0.3 and the offset (0, 24),
            // which is the canvas position (220, 104).
            const double t = double(k) / dragSteps;
            requireOwnFront(desktop);
            if (!stroke.drag(at({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)})))
                throw failure(unmade);
            co_await VerificationHarness::pause(dragPause);
        }
    if (cancel) {
        // Escape goes down and up while the button is still held, so that the stroke is cancelled
        // before its release arrives.
        for (const bool down : {true, false})
            if (auto key = desktop.events().createKeyboardEvent(nullptr, SystemValues::KeyCode::Escape, down))
                desktop.events().post(SystemValues::TapPoint::HID, *key);
        co_await VerificationHarness::pause(settle);
    }
    // The release is confirmed through the canvas's own report; the callback it had comes back
    // whatever happens next.
    auto handled = std::make_shared<bool>(false);
    // Declared after stroke and so destroyed before it: on an exception the canvas has its own
    // callback back before the button-up is posted.
    struct Restore {
        PracticeCanvas &canvas;
        PracticeCanvas::Result previous;
        ~Restore() { canvas.onResult = previous; }
    } restore{canvas, canvas.onResult};
    // Put in place after the drags and before the release, so reports made during the stroke or by
    // Escape do not count as the release.
    canvas.onResult = [handled, previous = restore.previous](
                          const QString &status, const std::optional<RecordedMouseGesture> &recorded) {
        *handled = true;
        if (previous)
            previous(status, recorded);
    };
    requireOwnFront(desktop);
    if (!stroke.release(at(offsets.back())))
        throw failure(unmade);
    if (cancel) {
        co_await VerificationHarness::pause(settle);
        co_return;
    }
    // 50 polls of 0.1 wait up to 5 for the canvas, and stop as soon as the flag is set.
    for (int poll = 0; poll < releasePolls && !*handled; ++poll)
        co_await VerificationHarness::pause(releasePoll);
    if (!*handled)
        throw failure("录制画板未确认鼠标松开事件");
    co_await VerificationHarness::pause(settle);
}

QCoro::Task<Base::Uuid> MouseRecordingVerification::run(Platform::Desktop &desktop,
                                                        const std::filesystem::path &folder) {
    // A regular program can be brought to the front, which requireOwnFront depends on.
    desktop.workspace().setActivationPolicy(Platform::ActivationPolicy::regular);
    RecordingRun run(desktop);
    showWindow(desktop, run);
    startTap(run);
    co_await VerificationHarness::pause(settle);
    PracticeCanvas *canvas = findCanvas(*run.window);
    if (!canvas)
        throw failure("没有找到录制画板");
    co_await awaitReadiness(*run.window, *canvas);

    const auto recordedAs = [&](Sorvik::MouseGestureButton button, std::uint64_t modifiers,
                                std::optional<Sorvik::MousePattern> pattern) {
        // Answers false when nothing is recorded, so a missing recording fails the same way as a
        // wrong one.
        const auto &recorded = canvas->recorded();
        return recorded && recorded->pattern() == pattern && recorded->button == button &&
               recorded->modifiers == modifiers;
    };
    using Sorvik::MouseGestureButton;
    using Sorvik::MousePattern;

    co_await draw(desktop, *canvas, SystemValues::MouseButton::Right, 0, lShape, false);
    if (!recordedAs(MouseGestureButton::right, 0, MousePattern::l) || *run.actions != 0)
        throw failure("L 形录制失败或误执行全局动作");
    WindowCapture::capture(run.window.get(), (folder / "recorded-l.png").string());

    // The L is still recorded when this stroke begins, so an empty result shows that a short click
    // clears the old recording.
    co_await draw(desktop, *canvas, SystemValues::MouseButton::Right, 0, shortClick, false);
    if (canvas->recorded())
        throw failure("短点击保留了旧录制结果");

    // At 80 this stroke is longer than the minimum distance, so an empty result comes from Escape
    // and not from its length.
    co_await draw(desktop, *canvas, SystemValues::MouseButton::Right, 0, rightward, true);
    if (canvas->recorded() || *run.actions != 0)
        throw failure("Esc 未清除录制或误执行动作");

    // Covers the other-button event types and a held modifier in one stroke.
    co_await draw(desktop, *canvas, SystemValues::MouseButton::Center, SystemValues::EventFlag::Shift,
                  leftward, false);
    if (!recordedAs(MouseGestureButton::middle, SystemValues::EventFlag::Shift, MousePattern::left))
        throw failure("未记录中键和 Shift");

    co_await draw(desktop, *canvas, SystemValues::MouseButton::Right, 0, wShape, false);
    // A recording without a pattern is the wanted result here: the W is kept as a stroke that
    // matches no named shape.
    if (!canvas->recorded() || canvas->recorded()->pattern() || *run.actions != 0)
        throw failure("自定义 W 轨迹未录制");
    WindowCapture::capture(run.window.get(), (folder / "recorded-w.png").string());

    auto *accessibility = desktop.accessibility();
    const auto use = accessibility
                         ? findElement(accessibility->applicationElement(::getpid()), useIdentifier, 0)
                         : nullptr;
    if (!use)
        throw failure("没有找到使用此手势按钮");
    if (use->performAction("AXPress") != Platform::AXError::success)
        throw failure("无法确认录制");
    co_await VerificationHarness::pause(settle);
    // The empty case is tested on its own because two empty optionals would compare equal.
    if (!*run.confirmed || *run.confirmed != canvas->recorded())
        throw failure("录制结果未传回编辑器回调");

    // The rule is not complete yet: save adds the recorded stroke, button, modifiers and shortcut.
    Sorvik::MouseGestureRule rule(savedRuleName, MousePattern::down, Domvel::Action::shortcut);
    const Base::Uuid saved = save(desktop, folder, **run.confirmed, rule);
    // A second store reads the folder afresh, so a match comes from what was saved and not from
    // the first store's memory.
    const MouseGestureStore reloaded(desktop, folder);
    const auto &rules = reloaded.configuration().rules;
    // Whole rules are compared rather than ids, so a field changed by the round trip counts as a
    // loss.
    if (std::find(rules.begin(), rules.end(), rule) == rules.end())
        throw failure("重新加载后丢失录制轨迹");
    std::cout << passLine << '\n' << std::flush;
    co_return saved;
}

} // namespace Tavrin
