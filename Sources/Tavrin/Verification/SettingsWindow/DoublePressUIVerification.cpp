/*
 * Checks that a bare Fn key can be recorded and can carry a single-press and a double-press rule
 * at once. One coroutine, perform, leads: it opens the output folder, records the key, saves the
 * first rule straight through the keyboard model and the second through the editor sheet, then
 * looks for both in the live configuration and in one encoded and decoded again. The steps share
 * one EditorCheckRun and report trouble by throwing. The catch in perform turns that into the
 * failure line and exit status 1.
 */
#include "Tavrin/Verification/SettingsWindow/DoublePressUIVerification.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Platform/Accessibility.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace Tavrin {

namespace {

using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;

constexpr const char *singleName = "按一次 Fn 触发 Tab";
constexpr const char *doubleName = "连按两次 Fn 触发回车";
// Both rule names contain this text, so searching for it keeps the two rules together in the last
// picture.
constexpr const char *search = "Fn";

// Also handed to EditorCheckRun, so a window or model that has gone raises the same domain and
// code as a failed step here.
Base::Error failure(const std::string &message) {
    return Base::Error(DoublePressUIVerification::errorDomain, 1, message);
}

// Each call draws a fresh random id. The two rules share one recorded shortcut, so the id is what
// bothPresent tells them apart by.
MappingRule fnRule(const char *name, const Shortcut &recorded, Shortcut target) {
    return MappingRule(Base::Uuid::random(), name, std::nullopt, recorded, std::move(target), false,
                       std::nullopt);
}

} // namespace

// The run object is owned by the coroutine's parameter, so it outlives this call. The returned
// task may be dropped, as a QCoro task starts at once and runs on without its handle.
void DoublePressUIVerification::run(QWidget &window, InputModel &input, Platform::Desktop &desktop) {
    perform(std::make_shared<EditorCheckRun>(window, input, desktop, &failure, "主窗口尚未就绪"));
}

// Fixes the limit at deepestSearch, so a caller passes only the depth of its starting element, 0
// for the application element.
Platform::AXElementRef DoublePressUIVerification::findElement(const Platform::AXElementRef &element,
                                                              const std::string &identifier, int depth) {
    return VerificationHarness::findByIdentifier(element, identifier, deepestSearch, depth);
}

bool DoublePressUIVerification::bothPresent(std::span<const MappingRule> rules, const Base::Uuid &single,
                                            const Base::Uuid &doubled) {
    // Id and trigger must match on the same rule: a double-press rule that came back with its id
    // but as a single press counts as lost.
    const auto has = [&](const Base::Uuid &id, KeyboardTrigger trigger) {
        return std::ranges::any_of(rules, [&](const MappingRule &rule) {
            return rule.id == id && rule.effectiveTrigger() == trigger;
        });
    };
    return has(single, KeyboardTrigger::singlePress) && has(doubled, KeyboardTrigger::doublePress);
}

QCoro::Task<Shortcut> DoublePressUIVerification::recordFunctionKey(EditorCheckRun &run) {
    auto &window = run.mainWindow();
    auto recorder = std::make_unique<RecorderButton>(run.desktop().localMonitors(), &window);
    recorder->setGeometry(400, 100, 240, 48);
    recorder->show();
    // Shared with the connected slot, which holds its own reference, and still readable here after
    // the recorder is destroyed.
    auto recorded = std::make_shared<std::optional<Shortcut>>();
    QObject::connect(recorder.get(), &RecorderButton::recorded,
                     [recorded](const Shortcut &shortcut) { *recorded = shortcut; });
    recorder->click();
    auto &events = run.desktop().events();
    auto event = events.createKeyboardEvent(nullptr, SystemValues::KeyCode::Function, true);
    std::optional<SystemValues::AppEvent> fn;
    if (event) {
        // Fn is a modifier, which macOS reports as a flags change and not as a key press, so the
        // key event is retyped and given the Fn flag before it is converted.
        event->type = SystemValues::EventType::FlagsChanged;
        event->flags = SystemValues::EventFlag::SecondaryFn;
        fn = events.appEvent(*event);
    }
    if (!fn)
        throw failure("无法构造 Fn 录制事件");
    // A test's broken world: the key never reaches the recorder.
    if (!VerificationEnvironment::fault("deaf-recorder"))
        recorder->record(*fn);
    co_await VerificationHarness::pause(0.2);
    // Read before the reset below destroys the recorder.
    const bool stillRecording = recorder->isRecording();
    recorder.reset();
    const auto shortcut = *recorded;
    // A bare Fn means the Fn key code with no modifiers, even though the event carried the Fn
    // flag. The recorder must also have stopped by itself after the one key.
    if (!shortcut || shortcut->keyCode() != SystemValues::KeyCode::Function || shortcut->modifiers() != 0 ||
        stillRecording)
        throw failure("无法单独录制 Fn");
    co_return *shortcut;
}

QCoro::Task<> DoublePressUIVerification::pressSave(EditorCheckRun &run) {
    auto &window = run.mainWindow();
    auto *sheet = WindowCapture::attachedSheet(window);
    if (!sheet)
        throw failure("编辑器未打开");
    // Photographed before the press, since a successful save ends the editing.
    const auto picture = run.file("double-press-editor.png").string();
    co_await WindowCapture::captureShown(sheet, picture);
    sheet->raise();
    sheet->activateWindow();
    if (const auto own = run.desktop().workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    // The search starts at this process's own application element, so the button is found and
    // pressed as an outside accessibility client would do it.
    auto *accessibility = run.desktop().accessibility();
    const auto save = findElement(accessibility ? accessibility->applicationElement(::getpid()) : nullptr,
                                  RuleEditor::saveIdentifier, 0);
    if (!save)
        throw failure("找不到保存按钮");
    if (save->performAction("AXPress") != Platform::AXError::success)
        throw failure("无法点击保存按钮");
    // Gives the save time to finish before perform reads the configuration.
    co_await VerificationHarness::pause(0.6);
}

QCoro::Task<> DoublePressUIVerification::perform(std::shared_ptr<EditorCheckRun> run) {
    try {
        const auto out = VerificationEnvironment::environmentPath("TAVRIN_VERIFY_OUT");
        if (!out)
            throw failure("缺少环境变量 TAVRIN_VERIFY_OUT");
        const auto opened = co_await VerificationEnvironment::openOutputFolder(*out, true);
        // Must be set before the first use of file(), which builds its paths on it.
        run->out = opened.path();
        run->model().setModule(InputModel::keyboardModule);
        co_await VerificationHarness::pause(0.4);
        const auto recorded = co_await recordFunctionKey(*run);

        const auto single = fnRule(singleName, recorded, Shortcut(SystemValues::KeyCode::Tab, 0, "⇥"));
        if (!run->model().keyboard().save(single))
            throw failure("无法保存单击 Fn 规则");
        auto doubled = fnRule(doubleName, recorded, Shortcut(SystemValues::KeyCode::Return, 0, "↩"));
        doubled.trigger = KeyboardTrigger::doublePress;
        // Opens the editor on the unsaved rule. The pause after it matters, because pressSave
        // throws when no sheet is attached yet.
        run->model().keyboard().setEditing(doubled);
        co_await VerificationHarness::pause(0.6);
        co_await pressSave(*run);

        auto &keyboard = run->model().keyboard();
        // A rule still being edited means the sheet did not accept the save, even if both rules
        // were found.
        if (keyboard.editing() || !bothPresent(keyboard.configuration().rules, single.id, doubled.id))
            throw failure("同一个 Fn 的单击与双击规则未能同时保存");
        // The round trip stays in memory: the portable configuration is encoded and decoded at
        // once, and the ids must survive it along with the triggers.
        const auto decoded =
            Quenlar::ConfigurationDocument::decode(run->model().portableConfiguration().encoded());
        if (!bothPresent(decoded.keyboard.rules, single.id, doubled.id))
            throw failure("配置重载丢失单击或双击规则");

        keyboard.setSearch(search);
        co_await VerificationHarness::pause(0.4);
        WindowCapture::scrollToBottom(run->mainWindow());
        co_await VerificationHarness::pause(0.2);
        WindowCapture::capture(&run->mainWindow(), run->file("double-press-rule.png").string());
    } catch (const std::exception &error) {
        std::cerr << failurePrefix << VerificationEvidence::rendered(error) << '\n' << std::flush;
        std::cout << std::flush;
        // The orderly ending with the failure's status: the run's private folders go with it.
        QCoreApplication::exit(1);
        // Without this return the failed run would go on to report success below.
        co_return;
    }
    VerificationEnding::succeed(passLine);
}

} // namespace Tavrin
