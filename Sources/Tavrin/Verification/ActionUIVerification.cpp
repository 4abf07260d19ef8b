/*
 * Drives the settings window through saving four keyboard rules, a configuration round trip, and
 * the mouse and trackpad editors, with pictures taken on the way. One shared state carries the
 * window, input model, desktop and output folder through a chain of coroutines. A failing step
 * throws, and the outermost coroutine turns that into a result file, an error line and
 * termination. The keyboard rules come first, so the search picture and the round trip see what
 * was saved. The window and the model are looked up again after a wait, because either may be gone
 * by then.
 */
#include "Tavrin/Verification/ActionUIVerification.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Platform/EventConstants.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Settings/MappingEditor.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/UnifiedVerification.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <QUrl>

#include <algorithm>
#include <iostream>

namespace Tavrin {

namespace {

using Domvel::Action;
namespace EventFlag = Platform::EventFlag;
namespace KeyCode = Platform::KeyCode;

// Seconds given to the interface after a step before the result is looked at.
constexpr double stepPause = 0.6;
constexpr std::uint64_t exampleModifiers = EventFlag::Shift | EventFlag::Control | EventFlag::Alternate;
// The shared key table stops at F15.
constexpr std::uint16_t f16KeyCode = 106;
constexpr const char *finderIdentifier = "com.apple.finder";
constexpr const char *exampleSearch = "动作示例";
constexpr int trackpadEditorWidth = 560;
constexpr int trackpadEditorHeight = 620;

QCoro::Task<> pause() {
    return VerificationHarness::pause(stepPause);
}

// A QPointer turns null when its widget is deleted, so a window closed during a wait ends in a
// described failure instead of a dangling reference. Call this again after each suspension rather
// than keeping the reference.
QWidget &mainWindow(const QPointer<QWidget> &window) {
    if (!window)
        throw ActionFailure("设置窗口已关闭");
    return *window;
}

// The same guard for the input model, which may also disappear while a coroutine is suspended.
InputModel &model(const QPointer<InputModel> &input) {
    if (!input)
        throw ActionFailure("输入模型已不存在");
    return *input;
}

// The sheet the check expects open on the window; a test's broken world keeps the keyboard
// rule editor from showing.
QWidget *openSheet(QWidget &window, bool keyboardEditor) {
    auto *sheet = UnifiedVerification::attachedSheet(window);
    // The fault hides a sheet that did open and answers null, so the caller takes its path for an
    // editor that never appeared. The mouse check passes false and is untouched by it.
    if (sheet && keyboardEditor && VerificationHarness::fault("unopened-rule-editor")) {
        sheet->hide();
        return nullptr;
    }
    return sheet;
}

void bringForward(QWidget &window) {
    window.raise();
    window.activateWindow();
}

} // namespace

// Saved in this order, one editor picture per row. The picture's file name comes from the action,
// so two rows with the same action would overwrite each other's picture.
const ActionUIVerification::Example ActionUIVerification::examples[4] = {
    {Action::openApplication, "一键打开访达", KeyCode::F13, "F13"},
    {Action::topRight, "窗口右上四分屏", KeyCode::F14, "F14"},
    {Action::nextDisplay, "移到下一块屏幕", KeyCode::F15, "F15"},
    {Action::playPause, "播放 / 暂停", f16KeyCode, "F16"},
};

// Each call gives the rule a fresh random id, by which the saved rule is found again later; build
// it once per example and keep that copy. The second shortcut stays blank, as the check judges the
// rule by its action.
LunketCore::MappingRule ActionUIVerification::rule(const Example &example, Platform::Desktop &desktop) {
    LunketCore::MappingRule rule(Base::Uuid::random(), example.name, std::nullopt,
                                 LunketCore::Shortcut(example.keyCode, exampleModifiers, example.keyLabel),
                                 LunketCore::Shortcut(0, 0, ""), false, exampleNote);
    rule.action = example.action;
    if (example.action == Action::openApplication) {
        rule.resource =
            QUrl(QString::fromStdString(ApplicationScopeSource::finderURL(desktop))).toLocalFile().toStdString();
        rule.applicationBundleID = finderIdentifier;
        rule.hideOnRepeat = true;
    }
    return rule;
}

// Returns without waiting for the outcome, which the coroutine reports itself. The coroutine holds
// the state by value, so the state outlives this call; the desktop is merely pointed to and must
// outlive the check.
void ActionUIVerification::run(QWidget &window, InputModel &input, Platform::Desktop &desktop) {
    auto state = std::make_shared<Run>();
    state->window = &window;
    state->input = &input;
    state->desktop = &desktop;
    perform(std::move(state));
}

// A key posted to the HID stream goes to whichever application is in front, so Return is sent only
// while this process is there.
void ActionUIVerification::pressReturn(Run &run, const LunketCore::MappingRule &rule) {
    auto &workspace = run.desktop->workspace();
    const auto front = workspace.frontmostApplication();
    const auto own = workspace.currentApplication();
    // Process ids are compared, so a second running copy of the same program counts as foreign. An
    // unknown front application also stops the input.
    if (!front || !own || front->processIdentifier() != own->processIdentifier())
        throw ActionFailure("前台已切换，未发送回车：" + rule.name);
    // Down, then up, so the key is not left held. An event that cannot be created is skipped, and
    // the missing save is then noticed by the caller's check of the stored rules.
    for (const bool down : {true, false})
        if (const auto event = run.desktop->events().createKeyboardEvent(nullptr, KeyCode::Return, down))
            run.desktop->events().post(Platform::TapPoint::HID, *event);
}

// Saves through the interface rather than the store: handing the rule to the model opens the
// editor, a synthetic Return confirms it, and the stored rules are then searched for the rule's
// id.
QCoro::Task<> ActionUIVerification::saveExample(Run &run, const Example &example) {
    auto &keyboard = model(run.input).keyboard();
    const auto built = rule(example, *run.desktop);
    keyboard.setEditing(built);
    co_await pause();
    auto &window = mainWindow(run.window);
    auto *sheet = openSheet(window, true);
    if (!sheet)
        throw ActionFailure("快捷键编辑器未打开");
    UnifiedVerification::capture(sheet,
                                 (run.out / ("editor-" + std::string(example.action.rawValue()) + ".png")).string());
    // The window is raised before its sheet, so the sheet ends on top and active, ready to take
    // the Return. The application is activated as well, since the key press is refused while
    // another process is in front.
    bringForward(window);
    bringForward(*sheet);
    if (const auto own = run.desktop->workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    pressReturn(run, built);
    co_await pause();
    const auto &rules = model(run.input).keyboard().configuration().rules;
    const auto saved = std::ranges::find(rules, built.id, &LunketCore::MappingRule::id);
    // Three things must hold: a rule with this id is stored, it carries the expected action, and
    // the model has no rule under edit any more. A rule saved while the editor stayed open
    // therefore still fails.
    if (saved == rules.end() || saved->effectiveAction() != example.action ||
        model(run.input).keyboard().editing())
        throw ActionFailure(std::string("真实保存按钮未保存规则：") + example.name);
}

// A round trip in memory: the current configuration is encoded, decoded again, and its keyboard
// rules compared with the live ones. No file is involved, so a difference points at the encoding
// or decoding.
void ActionUIVerification::reloadProof(Run &run) {
    auto &input = model(run.input);
    const auto decoded = Quenlar::ConfigurationDocument::decode(input.portableConfiguration().encoded());
    if (decoded.keyboard.rules != input.keyboard().configuration().rules)
        throw ActionFailure("配置重载丢失动作");
}

QCoro::Task<> ActionUIVerification::mouseEditor(Run &run) {
    auto &input = model(run.input);
    input.setModule(InputModel::mouseModule);
    input.setMouseSection(InputModel::gestureSection);
    const auto &rules = input.mouseGestures().configuration().rules;
    if (rules.empty())
        throw ActionFailure("没有可编辑的鼠标手势规则");
    // A copy is changed and offered to the editor; the stored rule keeps its own action.
    auto changed = rules.front();
    changed.action = Action::volumeUp;
    input.mouseGestures().setEditing(changed);
    co_await pause();
    auto *sheet = openSheet(mainWindow(run.window), false);
    if (!sheet)
        throw ActionFailure("鼠标编辑器未打开");
    UnifiedVerification::capture(sheet, (run.out / "mouse-volume-editor.png").string());
    // Editing is cleared without confirming, so the changed copy is dropped. The pause then gives
    // the sheet time to go before the next editor opens.
    model(run.input).mouseGestures().setEditing(std::nullopt);
    co_await pause();
}

// Shows the editor for a changed copy of the first mapping and takes its picture; at least one
// mapping must exist. The local pointer owns the editor, so it is destroyed when this coroutine
// ends, also when the capture throws.
QCoro::Task<> ActionUIVerification::trackpadEditor(Run &run) {
    auto &store = model(run.input).trackpad();
    if (store.mappings().empty())
        throw ActionFailure("没有可编辑的触控板映射");
    auto mapping = store.mappings().front();
    mapping.action = Action::nextDisplay;
    // A window of its own, never attached to the settings window; closing it saves nothing.
    std::unique_ptr<MappingEditor> editor(new MappingEditor(*run.desktop, store, mapping));
    // Non-modal, so the editor does not block input to the program's other windows.
    editor->setWindowModality(Qt::NonModal);
    editor->resize(trackpadEditorWidth, trackpadEditorHeight);
    editor->show();
    bringForward(*editor);
    co_await pause();
    UnifiedVerification::capture(editor.get(), (run.out / "trackpad-display-editor.png").string());
    editor->close();
}

// Runs the steps in order and settles the verdict. The shared state is taken by value so that it
// lives in the coroutine's frame across every wait.
QCoro::Task<> ActionUIVerification::perform(std::shared_ptr<Run> run) {
    try {
        const auto out = VerificationHarness::environmentPath("TAVRIN_VERIFY_OUT");
        if (!out) {
            // No folder, no result file: the line alone says why.
            std::cerr << failurePrefix << "缺少环境变量 TAVRIN_VERIFY_OUT" << std::endl;
            VerificationHarness::terminate();
            co_return;
        }
        run->out = *out;
        model(run->input).setModule(InputModel::keyboardModule);
        for (const auto &example : examples)
            co_await saveExample(*run, example);
        // The search is set after the four saves, so the list picture is taken with those rules
        // already stored.
        model(run->input).keyboard().setSearch(exampleSearch);
        co_await pause();
        UnifiedVerification::scrollToBottom(mainWindow(run->window));
        co_await pause();
        UnifiedVerification::capture(&mainWindow(run->window), (run->out / "keyboard-actions.png").string());
        reloadProof(*run);
        co_await mouseEditor(*run);
        co_await trackpadEditor(*run);
        // Written after the last step, so the passed text is never there for a run that stopped
        // halfway.
        Base::Files::writeAtomically(run->out / resultFile, passedText);
    } catch (const std::exception &error) {
        const auto text = VerificationHarness::describe(error);
        try {
            // Writing may fail too, for instance when the folder cannot be written to; that second
            // error is swallowed so that the first one is still printed.
            Base::Files::writeAtomically(run->out / resultFile, "failed: " + text);
        } catch (const std::exception &) {
            // The line below still carries the verdict.
        }
        std::cerr << failurePrefix << text << '\n' << std::flush;
        // Both streams are flushed before termination, so buffered lines are not left to the way
        // the process ends.
        std::cout << std::flush;
        VerificationHarness::terminate();
        co_return;
    }
    // Reached by the passing path alone: the missing folder and the caught failure both return
    // earlier.
    VerificationHarness::succeed(passLine);
}

} // namespace Tavrin
