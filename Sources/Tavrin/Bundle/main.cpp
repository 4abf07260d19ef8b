// The program's entry point: the simulated desktop is the backend. The verification modes plug
// into the delegate's launch modes, the kit's audits into its appearance audit; the update helper and the
// archive verification into the early modes, and the updater into the delegate's seams, once they are wired.
#include "Base/Error.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "SimDesktop/Qt/Appearance.h"
#include "SimDesktop/Qt/Capture.h"
#include "Tavrin/Appearance/TavrinAppearanceAudit.h"
#include "Tavrin/Shell/LaunchOptions.h"
#include "Tavrin/Shell/UI/ProcessEntry.h"
#include "Tavrin/Verification/Verification.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The appearance audit's view of the window system: the desktop's appearances and window capture,
// and the kit's status menu.
Ombrisk::NativeAppearanceAudit::Desktop appearanceDesktop() {
    using SimDesktopQt::Appearance;
    Ombrisk::NativeAppearanceAudit::Desktop desktop;
    desktop.setAppearance = [](std::optional<bool> dark) {
        SimDesktopQt::setAppAppearance(dark ? std::optional(*dark ? Appearance::dark : Appearance::light)
                                            : std::nullopt);
    };
    desktop.appearance = []() -> std::optional<bool> {
        const auto own = SimDesktopQt::appAppearance();
        return own ? std::optional(*own == Appearance::dark) : std::nullopt;
    };
    desktop.showsDark = [](const QWidget &window) {
        return SimDesktopQt::effectiveAppearance(&window) == Appearance::dark;
    };
    desktop.capture = [](QWidget &window) {
        auto result = SimDesktopQt::Capture::widget(&window, 2);
        if (!result.ok())
            throw Base::DomainError(Ombrisk::NativeAppearanceAudit::errorDomain, 1, result.error);
        return result.image;
    };
    desktop.presentStatusMenu = &Ombrisk::NativeStatusMenu::presentForAudit;
    return desktop;
}

// Each verification mode under the delegate's name for its option (the delegate sets the policy),
// the kit's audits, and the checks that run at the end of a normal start.
Tavrin::AppDelegate::Seams seams() {
    Tavrin::AppDelegate::Seams seams;
    for (const auto &mode : Tavrin::Verification::modes())
        for (const auto &launch : Tavrin::LaunchOptions::launchModes())
            if (std::ranges::find(launch.options, mode.option) != launch.options.end())
                seams.launchModes[std::string(launch.name)] = [&mode] {
                    mode.start(Platform::Simulated::DesktopClient::shared());
                };
    seams.appearanceAudit = [](QWidget &window, Tavrin::InputModel &input,
                               Ombrisk::AppearanceModel &appearance) {
        return Tavrin::TavrinAppearanceAudit::run(QCoreApplication::arguments(), window, input, appearance,
                                                  appearanceDesktop());
    };
    seams.afterStart = &Tavrin::Verification::afterStart;
    return seams;
}

} // namespace

int main(int argc, char **argv) {
    return Tavrin::ProcessEntry::run(
        argc, argv, []() -> Platform::Desktop & { return Platform::Simulated::usePlatform(); }, {}, seams());
}
