/*
 * Walks the settings window through its action editors and leaves pictures and a result file in
 * the output folder. perform opens that folder first, then saves the example keyboard rules
 * through the real editor sheet, checks that they survive encoding and decoding, and shows a mouse
 * and a trackpad editor without saving. The steps share one EditorCheckRun and report trouble by
 * throwing, which perform turns into the result text and an error line. Steps pause after changing
 * the model so that the interface can follow.
 */
#include "Tavrin/Verification/SettingsWindow/ActionUIVerification.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Settings/Trackpad/MappingEditor.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"

#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tavrin {

namespace {

using Domvel::Action;

constexpr double stepPause = 0.6;
constexpr std::uint64_t exampleModifiers =
    SystemValues::EventFlag::Shift | SystemValues::EventFlag::Control | SystemValues::EventFlag::Alternate;
// The shared key table stops at F15.
constexpr std::uint16_t f16KeyCode = 106;
constexpr const char *finderIdentifier = "com.apple.finder";
constexpr const char *exampleSearch = "动作示例";
constexpr int trackpadEditorWidth = 560;
constexpr int trackpadEditorHeight = 620;

QCoro::Task<> pause() {
    return VerificationHarness::pause(stepPause);
}

// The sheet the check expects open on the window; a test's broken world keeps the keyboard
// rule editor from showing.
QWidget *openSheet(QWidget &window, bool keyboardEditor) {
    auto *sheet = WindowCapture::attachedSheet(window);
    // The injected fault hides the sheet and answers null, so saveExample takes the same path as
    // when no editor opened.
    if (sheet && keyboardEditor && VerificationEnvironment::fault("unopened-rule-editor")) {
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

// Each example has a key of its own, F13 to F16, under the same three modifiers, so their triggers
// do not collide with one another.
const ActionUIVerification::Example ActionUIVerification::examples[4] = {
    {Action::openApplication, "一键打开访达", SystemValues::KeyCode::F13, "F13"},
    {Action::topRight, "窗口右上四分屏", SystemValues::KeyCode::F14, "F14"},
    {Action::nextDisplay, "移到下一块屏幕", SystemValues::KeyCode::F15, "F15"},
    {Action::playPause, "播放 / 暂停", f16KeyCode, "F16"},
};

LunketCore::MappingRule ActionUIVerification::rule(const Example &example, Platform::Desktop &desktop) {
    // The random id is new on each call, so saveExample can find exactly this rule afterwards,
    // even beside one of the same name.
    LunketCore::MappingRule rule(Base::Uuid::random(), example.name, std::nullopt,
                                 LunketCore::Shortcut(example.keyCode, exampleModifiers, example.keyLabel),
                                 LunketCore::Shortcut(0, 0, ""), false, exampleNote);
    rule.action = example.action;
    if (example.action == Action::openApplication) {
        rule.resource = QUrl(QString::fromStdString(ApplicationScopeSource::finderURL(desktop)))
                            .toLocalFile()
                            .toStdString();
        rule.applicationBundleID = finderIdentifier;
        rule.hideOnRepeat = true;
    }
    return rule;
}

void ActionUIVerification::run(QWidget &window, InputModel &input, Platform::Desktop &desktop) {
    // The run is shared and passed by value, so the coroutine frame keeps it alive after this
    // function returns.
    perform(std::make_shared<EditorCheckRun>(
        window, input, desktop,
        [](const std::string &message) -> Base::Error { return ActionFailure(message); }, "设置窗口已关闭"));
}

void ActionUIVerification::pressReturn(EditorCheckRun &run, const LunketCore::MappingRule &rule) {
    auto &workspace = run.desktop().workspace();
    const auto front = workspace.frontmostApplication();
    const auto own = workspace.currentApplication();
    // A posted key goes to whichever program is in front, so Return is sent only when both
    // programs are known and are the same process. There is no pause between this check and the
    // posts.
    if (!front || !own || front->processIdentifier() != own->processIdentifier())
        throw ActionFailure("前台已切换，未发送回车：" + rule.name);
    for (const bool down : {true, false})
        if (const auto event =
                run.desktop().events().createKeyboardEvent(nullptr, SystemValues::KeyCode::Return, down))
            run.desktop().events().post(SystemValues::TapPoint::HID, *event);
}

QCoro::Task<> ActionUIVerification::saveExample(EditorCheckRun &run, const Example &example) {
    auto &keyboard = run.model().keyboard();
    const auto built = rule(example, run.desktop());
    // Setting the edited rule is what opens the sheet; the pause gives it time to appear before
    // openSheet looks for it.
    keyboard.setEditing(built);
    co_await pause();
    auto &window = run.mainWindow();
    auto *sheet = openSheet(window, true);
    if (!sheet)
        throw ActionFailure("快捷键编辑器未打开");
    const auto picture = run.file("editor-" + std::string(example.action.rawValue()) + ".png").string();
    co_await WindowCapture::captureShown(sheet, picture);
    // The window is raised first and the sheet last, so the sheet ends up as the active window
    // that receives Return.
    bringForward(window);
    bringForward(*sheet);
    if (const auto own = run.desktop().workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    pressReturn(run, built);
    co_await pause();
    const auto &rules = run.model().keyboard().configuration().rules;
    const auto saved = std::ranges::find(rules, built.id, &LunketCore::MappingRule::id);
    // Three things must hold: the rule is in the configuration, its effective action is the
    // example's, and no rule is being edited any more, which shows that the editor was closed.
    if (saved == rules.end() || saved->effectiveAction() != example.action ||
        run.model().keyboard().editing())
        throw ActionFailure(std::string("真实保存按钮未保存规则：") + example.name);
}

void ActionUIVerification::reloadProof(EditorCheckRun &run) {
    auto &input = run.model();
    // The round trip runs in memory on the portable form of the configuration, and the comparison
    // covers the keyboard rules only.
    const auto decoded = Quenlar::ConfigurationDocument::decode(input.portableConfiguration().encoded());
    if (decoded.keyboard.rules != input.keyboard().configuration().rules)
        throw ActionFailure("配置重载丢失动作");
}

QCoro::Task<> ActionUIVerification::mouseEditor(EditorCheckRun &run) {
    auto &input = run.model();
    input.setModule(InputModel::mouseModule);
    input.setMouseSection(InputModel::gestureSection);
    const auto &rules = input.mouseGestures().configuration().rules;
    if (rules.empty())
        throw ActionFailure("没有可编辑的鼠标手势规则");
    // A copy of the first rule: the changed action goes to the editor, and the stored rule stays
    // as it is.
    auto changed = rules.front();
    changed.action = Action::volumeUp;
    input.mouseGestures().setEditing(changed);
    co_await pause();
    auto *sheet = openSheet(run.mainWindow(), false);
    if (!sheet)
        throw ActionFailure("鼠标编辑器未打开");
    const auto picture = run.file("mouse-volume-editor.png").string();
    co_await WindowCapture::captureShown(sheet, picture);
    // Clearing the edited rule dismisses the editor without saving, and the pause lets the sheet
    // go before the next step opens a window.
    run.model().mouseGestures().setEditing(std::nullopt);
    co_await pause();
}

QCoro::Task<> ActionUIVerification::trackpadEditor(EditorCheckRun &run) {
    auto &store = run.model().trackpad();
    if (store.mappings().empty())
        throw ActionFailure("没有可编辑的触控板映射");
    auto mapping = store.mappings().front();
    mapping.action = Action::nextDisplay;
    // The editor is the content of a window of its own, never attached to the settings window. It
    // fits that window as a sheet fits the window it belongs to: where its blocks need more height
    // than the window has, they scroll above the buttons. Closing the window saves nothing.
    auto host = std::make_unique<QWidget>(nullptr, Qt::Window);
    auto *editor = new MappingEditor(run.desktop(), store, mapping, host.get());
    // Makes the editor an ordinary child; with the window flags of a dialog it would open as a
    // window of its own instead of filling host.
    editor->setWindowFlags(Qt::Widget);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // By default a layout forces its minimum size on the window, which could push host beyond the
    // 560 by 620 set below.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(editor, 0, Qt::AlignLeft | Qt::AlignTop);
    host->resize(trackpadEditorWidth, trackpadEditorHeight);
    host->show();
    bringForward(*host);
    co_await pause();
    const auto picture = run.file("trackpad-display-editor.png").string();
    co_await WindowCapture::captureShown(host.get(), picture);
    // This only hides the window; host deletes it, together with the editor it is parent of, when
    // the coroutine ends.
    host->close();
}

QCoro::Task<> ActionUIVerification::perform(std::shared_ptr<EditorCheckRun> run) {
    try {
        const auto out = VerificationEnvironment::environmentPath("TAVRIN_VERIFY_OUT");
        if (!out) {
            // No folder, no result file: the line alone says why.
            std::cerr << failurePrefix << "缺少环境变量 TAVRIN_VERIFY_OUT" << std::endl;
            VerificationEnding::terminate();
            co_return;
        }
        try {
            const auto opened = co_await VerificationEnvironment::openOutputFolder(*out, false);
            // Has to be set before the first picture or result is written, as those paths are
            // asked of the run.
            run->out = opened.path();
        } catch (const std::exception &error) {
            // Refused before anything was written there: the line alone says why, and with no
            // result file the status must tell the failure.
            std::cerr << failurePrefix << VerificationEvidence::describe(error) << std::endl;
            VerificationEnding::terminateFailed();
            co_return;
        }
        run->model().setModule(InputModel::keyboardModule);
        // Examples run one after another, because each needs the editor of the one before to be
        // closed.
        for (const auto &example : examples)
            co_await saveExample(*run, example);
        // The filter is set after the saves, so the picture below shows the list narrowed to this
        // search text.
        run->model().keyboard().setSearch(exampleSearch);
        co_await pause();
        WindowCapture::scrollToBottom(run->mainWindow());
        co_await pause();
        WindowCapture::capture(&run->mainWindow(), run->file("keyboard-actions.png").string());
        reloadProof(*run);
        co_await mouseEditor(*run);
        co_await trackpadEditor(*run);
        // Written last, so the passed text appears only when none of the steps before it threw.
        Base::Files::writeAtomically(run->file(resultFile), passedText);
    } catch (const std::exception &error) {
        const auto text = VerificationEvidence::describe(error);
        // Writing can fail as well, for instance when the folder caused the first error, and that
        // must not keep the error line from being printed.
        try {
            Base::Files::writeAtomically(run->file(resultFile), "failed: " + text);
        } catch (const std::exception &) {
            // The line below still carries the verdict.
        }
        std::cerr << failurePrefix << text << '\n' << std::flush;
        std::cout << std::flush;
        VerificationEnding::terminate();
        co_return;
    }
    // Reached only when no step threw, since each failure branch above returns.
    VerificationEnding::succeed(passLine);
}

} // namespace Tavrin
