/*
 * Steps the settings window through its pages by changing the shared models, lets the window
 * redraw, and saves pictures of the stops in the output folder. A default that differs from the
 * expected one throws the check's failure, which leaves the coroutine at that point and reaches
 * whoever awaits it. Model references are fetched again after each wait, because the objects may
 * be destroyed while the task is suspended.
 */
#include "Tavrin/Verification/SettingsWindow/SettingsWalkthrough.h"

#include "Base/OutputFolder.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"
#include "VontrelCore/Panel/SwitcherPanel.h"

#include <algorithm>
#include <array>
#include <iostream>

namespace Tavrin {

namespace {

using Context = SettingsWindowCheckContext;

struct Module {
    const char *value;
    const char *stem;
};

// The order is the order of selection, and the array's length follows from its entries. Stems
// become file names: the trackpad module is saved as touchpad.png.
constexpr std::array modules{
    Module{InputModel::keyboardModule, "keyboard"}, Module{InputModel::mouseModule, "mouse"},
    Module{InputModel::trackpadModule, "touchpad"}, Module{InputModel::inputTestModule, "input-test"},
    Module{InputModel::settingsModule, "settings"},
};

// The success line in UnifiedVerification.h spells out 19 and 9 as fixed text, so a changed preset
// needs both places changed.
constexpr std::size_t presetMappings = 19;
constexpr std::size_t presetEnabled = 9;
constexpr std::size_t terminalPresets = 3;

// The sheet open on the window photographed at its size; none is no failure, the picture is
// simply absent.
QCoro::Task<> captureSheet(const Context &context, const char *name) {
    if (auto *sheet = WindowCapture::attachedSheet(context.mainWindow())) {
        const auto picture = context.file(name);
        co_await WindowCapture::captureShown(sheet, picture);
    }
}

} // namespace

QCoro::Task<> SettingsWalkthrough::presetAndModules(Context &context) {
    const auto &mappings = context.model().trackpad().mappings();
    const auto enabled = std::ranges::count_if(mappings, [](const auto &mapping) { return mapping.enabled; });
    // Both counts are compared exactly: 19 mappings with 8 enabled fail just as 18 with 9 do.
    if (mappings.size() != presetMappings || std::size_t(enabled) != presetEnabled)
        throw Context::failure("触控板参考预设应有 19 个映射、9 个启用，实际为 " +
                               std::to_string(mappings.size()) + " 个、" + std::to_string(enabled) +
                               " 个启用");
    for (const auto &module : modules) {
        context.model().setModule(module.value);
        co_await VerificationHarness::pause(0.5);
        WindowCapture::capture(&context.mainWindow(), context.file(std::string(module.stem) + ".png"));
    }
}

QCoro::Task<> SettingsWalkthrough::switcherPreview(Context &context) {
    auto &input = context.model();
    input.setModule(InputModel::keyboardModule);
    if (input.preferences().appSwitcherEnabled)
        throw Context::failure("隔离配置中的应用切换应为关闭");
    auto &switcher = input.appSwitcher();
    if (!switcher.switcher().openSession(false))
        throw Context::failure("无法打开应用切换预览");
    switcher.setLastResult("正在预览 Tavrin 的应用切换面板");
    co_await VerificationHarness::pause(0.5);
    const auto path = context.file("app-switcher-panel.png");
    // The cast answers null for a panel of another class; then no picture is taken or reported and
    // the row still goes on to dismiss the session.
    const auto *panel = dynamic_cast<VontrelCore::SwitcherPanel *>(&context.model().appSwitcher().panel());
    // Only a picture that exists is reported.
    if (panel && panel->capture(path))
        std::cout << WindowCapture::screenshotPrefix << Base::OutputFolder::shownText(path) << '\n'
                  << std::flush;
    context.model().appSwitcher().switcher().dismiss();
}

QCoro::Task<> SettingsWalkthrough::pagesAndEditor(Context &context) {
    context.model().setModule(InputModel::keyboardModule);
    const auto &rules = context.model().keyboard().configuration().rules;
    // The size is tested as well because any_of is false for an empty list, which would otherwise
    // pass.
    if (rules.size() != terminalPresets ||
        std::ranges::any_of(rules, [](const auto &rule) { return rule.enabled || !rule.note; }))
        throw Context::failure("键盘规则应为 3 条带备注且未启用的终端预设");
    co_await VerificationHarness::pause(0.5);
    WindowCapture::scrollToBottom(context.mainWindow());
    co_await VerificationHarness::pause(0.3);
    WindowCapture::capture(&context.mainWindow(), context.file("terminal-presets.png"));

    context.model().setModule(InputModel::mouseModule);
    auto preferences = context.model().preferences();
    preferences.reverseVertical = true;
    context.model().setPreferences(preferences);
    // Read back from the model, so the second change builds on what it holds after the first.
    preferences = context.model().preferences();
    preferences.smooth = false;
    context.model().setPreferences(preferences);
    co_await VerificationHarness::pause(0.4);
    WindowCapture::capture(&context.mainWindow(), context.file("mouse-reversed.png"));

    context.model().setMouseSection(InputModel::gestureSection);
    co_await VerificationHarness::pause(0.4);
    const auto &gestures = context.model().mouseGestures().configuration();
    // An empty rule list passes this test; it is refused further down, where a rule is needed to
    // edit.
    if (gestures.enabled ||
        std::ranges::any_of(gestures.rules, [](const auto &rule) { return rule.enabled; }))
        throw Context::failure("隔离配置中的鼠标手势及其规则应为关闭");
    WindowCapture::capture(&context.mainWindow(), context.file("mouse-gestures.png"));

    context.model().mouseGestures().newRule();
    co_await VerificationHarness::pause(0.4);
    co_await captureSheet(context, "new-mouse-gesture.png");
    // Clearing the edited rule closes the sheet, and the pause after it lets the sheet go before
    // the next one is opened.
    context.model().mouseGestures().setEditing(std::nullopt);
    co_await VerificationHarness::pause(0.3);

    const auto &existing = context.model().mouseGestures().configuration().rules;
    // Tested before front(), which is undefined on an empty list.
    if (existing.empty())
        throw Context::failure("没有可编辑的鼠标手势规则");
    context.model().mouseGestures().setEditing(existing.front());
    co_await VerificationHarness::pause(0.4);
    co_await captureSheet(context, "edit-mouse-gesture.png");
    context.model().mouseGestures().setEditing(std::nullopt);
    co_await VerificationHarness::pause(0.3);
    context.model().setMouseSection(InputModel::scrollSection);
}

} // namespace Tavrin
