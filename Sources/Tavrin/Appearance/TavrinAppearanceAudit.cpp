/*
 * Lists the views of the program that an appearance audit visits, and starts the audits the
 * command line asks for. Each scene pairs a name with a coroutine that brings the interface into
 * one state and returns the widget to look at. Building the list changes nothing; the work happens
 * when a scene's coroutine runs. The scenes drive one shared window and input model, so each
 * selects the module it needs instead of relying on the scene before it.
 */
#include "Tavrin/Appearance/TavrinAppearanceAudit.h"

#include "Base/Error.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Trackpad/Store.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/WindowCapture.h"
#include "VontrelCore/Panel/SwitcherPanel.h"

#include <string_view>

namespace Tavrin::TavrinAppearanceAudit {

namespace {

using Scene = Ombrisk::NativeAppearanceAudit::Scene;

// The settings window's modules, each shown from its top with no gesture editor open over it.
struct PageScene {
    const char *name;
    const char *module;
};
// Each row becomes one scene, in this order, ahead of the trackpad tabs.
constexpr PageScene pageScenes[] = {{"keyboard", InputModel::keyboardModule},
                                    {"mouse", InputModel::mouseModule},
                                    {"touchpad", InputModel::trackpadModule},
                                    {"input-test", InputModel::inputTestModule},
                                    {"settings", InputModel::settingsModule}};

// The trackpad page's two further tabs, by the titles their tab bar shows.
constexpr const char *trackpadTabs[] = {"识别", "灵敏度与设备"};

// Time for the sheet to attach after newRule(); a look straight away could find none.
constexpr double editorWait = 0.35;
// Time for the settings page to take its place before it is scrolled, so that the bottom reached
// is that of the new page.
constexpr double settingsBottomWait = 0.2;

// The module is copied into the closure, while window and model are held by reference and must
// outlive the list.
Scene page(const PageScene &scene, QWidget &window, InputModel &input) {
    return {scene.name, [&window, &input, module = scene.module]() -> QCoro::Task<QWidget *> {
                input.mouseGestures().setEditing(std::nullopt);
                input.setModule(module);
                Ombrisk::NativeAppearanceAudit::scroll(window, false);
                co_return &window;
            }};
}

Scene trackpadTab(const char *title, QWidget &window, InputModel &input) {
    // Compares the text, not the pointers. Every title other than the recognition one falls to the
    // device scene and the settings page, so a third tab would need a case of its own here.
    const bool recognition = std::string_view(title) == Store::recognitionPage;
    return {recognition ? "gesture-recognition" : "gesture-devices",
            [&window, &input, recognition]() -> QCoro::Task<QWidget *> {
                input.setModule(InputModel::trackpadModule);
                input.trackpad().setPage(recognition ? Store::recognitionPage : Store::settingsPage);
                co_return &window;
            }};
}

// Shared by the two mouse gesture scenes; the section is set along with the module because the
// page may have been left on another one.
void showMouseGestures(InputModel &input) {
    input.setModule(InputModel::mouseModule);
    input.setMouseSection(InputModel::gestureSection);
}

Scene mouseGestures(QWidget &window, InputModel &input) {
    return {"mouse-gestures", [&window, &input]() -> QCoro::Task<QWidget *> {
                showMouseGestures(input);
                co_return &window;
            }};
}

// A new rule opens the gesture editor as a sheet of the main window; the sheet is the window.
Scene gestureEditor(QWidget &window, InputModel &input) {
    // The closure holds the captured references and the coroutine reads them again after its
    // pause, so the scene must stay alive until its task has finished.
    return {"gesture-editor", [&window, &input]() -> QCoro::Task<QWidget *> {
                showMouseGestures(input);
                window.raise();
                window.activateWindow();
                input.mouseGestures().newRule();
                co_await VerificationHarness::pause(editorWait);
                auto *sheet = WindowCapture::attachedSheet(window);
                // Fails with code 2, where the switcher scene uses 1, so the two can be told apart
                // without reading the text.
                if (!sheet)
                    throw Base::DomainError(errorDomain, 2, "The gesture editor sheet did not show");
                co_return sheet;
            }};
}

// Shows the same module as the "settings" page scene, but scrolled to its end, so that what lies
// below the fold is seen too.
Scene settingsBottom(QWidget &window, InputModel &input) {
    return {"settings-bottom", [&window, &input]() -> QCoro::Task<QWidget *> {
                input.setModule(InputModel::settingsModule);
                co_await VerificationHarness::pause(settingsBottomWait);
                Ombrisk::NativeAppearanceAudit::scroll(window, true);
                co_return &window;
            }};
}

// A session of the switcher opened as Command-Tab opens it, with the preview's status line: its
// panel is the window.
Scene switcher(InputModel &input) {
    return {"switcher", [&input]() -> QCoro::Task<QWidget *> {
                // The cast gives null when the switcher runs with another kind of panel. That is
                // tested only after the session has opened, together with whether the panel is
                // really on screen.
                auto *panel = dynamic_cast<VontrelCore::SwitcherPanel *>(&input.appSwitcher().panel());
                if (!input.appSwitcher().switcher().openSession(false))
                    throw Base::DomainError(errorDomain, 1, "The switcher panel did not show");
                input.appSwitcher().setLastResult("正在预览 Tavrin 的应用切换面板");
                if (!panel || !panel->isPresented())
                    throw Base::DomainError(errorDomain, 1, "The switcher panel did not show");
                // The panel has a window of its own, so this scene returns that one and not the
                // main window.
                co_return &panel->window();
            }};
}

} // namespace

// Gives twelve scenes: five pages, two trackpad tabs, four single scenes, and the kit's error
// scene at the end.
std::vector<Scene> scenes(QWidget &window, InputModel &input) {
    std::vector<Scene> list;
    for (const auto &scene : pageScenes)
        list.push_back(page(scene, window, input));
    for (const char *title : trackpadTabs)
        list.push_back(trackpadTab(title, window, input));
    list.push_back(mouseGestures(window, input));
    list.push_back(gestureEditor(window, input));
    list.push_back(settingsBottom(window, input));
    list.push_back(switcher(input));
    list.push_back(Ombrisk::NativeAppearanceAudit::errorScene());
    return list;
}

bool run(const QStringList &arguments, QWidget &window, InputModel &input,
         Ombrisk::AppearanceModel &appearance, Ombrisk::NativeAppearanceAudit::Desktop desktop) {
    // The option is tested first, so outside isolated mode the Dock-icon audit is not even asked.
    // When it declines, control goes on to the appearance audit.
    if (arguments.contains(
            QString::fromUtf8(LaunchOptions::isolated.data(), qsizetype(LaunchOptions::isolated.size()))) &&
        Ombrisk::NativeDockIconAudit::runIfRequested(arguments, appearance,
                                                     qEnvironmentVariable("TAVRIN_VERIFY_OUT").toStdString()))
        return true;
    // Asked before the scenes are built, so a normal start returns false without making any.
    if (!Ombrisk::NativeAppearanceAudit::requested(arguments))
        return false;
    return Ombrisk::NativeAppearanceAudit::runIfRequested(arguments, scenes(window, input),
                                                          std::move(desktop));
}

} // namespace Tavrin::TavrinAppearanceAudit
