#include "Tavrin/Appearance/TavrinAppearanceAudit.h"

#include "Base/Error.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Tavrin/Shell/LaunchOptions.h"
#include "VontrelCore/Panel/SwitcherPanel.h"

namespace Tavrin::TavrinAppearanceAudit {

namespace {

using Scene = Ombrisk::NativeAppearanceAudit::Scene;

// The settings window's modules, each shown from its top. The pages add their own scenes after
// these as they land: the trackpad page's "gesture-recognition" and "gesture-devices" tabs, the
// mouse page's "mouse-gestures" section and its "gesture-editor" sheet, and the bottom of the
// general page ("settings-bottom"), before the switcher and the error dialog.
struct PageScene {
    const char *name;
    const char *module;
};
constexpr PageScene pageScenes[] = {{"keyboard", InputModel::keyboardModule},
                                    {"mouse", InputModel::mouseModule},
                                    {"touchpad", InputModel::trackpadModule},
                                    {"input-test", InputModel::inputTestModule},
                                    {"settings", InputModel::settingsModule}};

Scene page(const PageScene &scene, QWidget &window, InputModel &input) {
    return {scene.name, [&window, &input, module = scene.module]() -> QCoro::Task<QWidget *> {
                input.setModule(module);
                Ombrisk::NativeAppearanceAudit::scroll(window, false);
                co_return &window;
            }};
}

// A session of the switcher opened as Command-Tab opens it: its panel is the window.
Scene switcher(InputModel &input) {
    return {"switcher", [&input]() -> QCoro::Task<QWidget *> {
                auto *panel = dynamic_cast<VontrelCore::SwitcherPanel *>(&input.appSwitcher().panel());
                if (!panel || !input.appSwitcher().switcher().openSession(false) || !panel->isPresented())
                    throw Base::DomainError(errorDomain, 1, "The switcher panel did not show");
                co_return &panel->window();
            }};
}

} // namespace

std::vector<Scene> scenes(QWidget &window, InputModel &input) {
    std::vector<Scene> list;
    for (const auto &scene : pageScenes)
        list.push_back(page(scene, window, input));
    list.push_back(switcher(input));
    list.push_back(Ombrisk::NativeAppearanceAudit::errorScene());
    return list;
}

bool run(const QStringList &arguments, QWidget &window, InputModel &input,
         Ombrisk::AppearanceModel &appearance, Ombrisk::NativeAppearanceAudit::Desktop desktop) {
    if (arguments.contains(
            QString::fromUtf8(LaunchOptions::isolated.data(), qsizetype(LaunchOptions::isolated.size()))) &&
        Ombrisk::NativeDockIconAudit::runIfRequested(arguments, appearance,
                                                     qEnvironmentVariable("TAVRIN_VERIFY_OUT").toStdString()))
        return true;
    if (!Ombrisk::NativeAppearanceAudit::requested(arguments))
        return false;
    return Ombrisk::NativeAppearanceAudit::runIfRequested(arguments, scenes(window, input),
                                                          std::move(desktop));
}

} // namespace Tavrin::TavrinAppearanceAudit
