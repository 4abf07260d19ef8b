// The program's entry point: the simulated desktop is the backend. The verification modes plug
// into the delegate's launch modes, the kit's audits into its appearance audit; the update helper
// and the archive verification into the early modes, which join the session only when the command
// line is theirs.
#include "Base/Error.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/Runtime/NativeUpdateArchiveVerification.h"
#include "Ruskell/Runtime/NativeUpdateHelper.h"
#include "Ruskell/Runtime/NativeUpdater.h"
#include "SimDesktop/Qt/Appearance.h"
#include "SimDesktop/Qt/Capture.h"
#include "Tavrin/Appearance/TavrinAppearanceAudit.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Verification/Verification.h"
#include "Tavrin/Window/ProcessEntry.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>

namespace {

using Platform::Simulated::DesktopClient;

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
                    mode.start(DesktopClient::shared());
                };
    seams.appearanceAudit = [](QWidget &window, Tavrin::InputModel &input,
                               Ombrisk::AppearanceModel &appearance) {
        return Tavrin::TavrinAppearanceAudit::run(QCoreApplication::arguments(), window, input, appearance,
                                                  appearanceDesktop());
    };
    seams.afterStart = &Tavrin::Verification::afterStart;
    return seams;
}

bool calls(const std::vector<std::string> &arguments, std::string_view option) {
    return arguments.size() > 1 && arguments[1] == option;
}

// The early modes show nothing: their desktop is their own, joined as a tool rather than as an
// application, so no second Tavrin appears as running, in the Dock or in front.
DesktopClient::Options headless() {
    DesktopClient::Options options;
    options.application = false;
    return options;
}

std::optional<int> updateHelper(const std::vector<std::string> &arguments) {
    if (!calls(arguments, Ruskell::NativeUpdateHelper::argument))
        return std::nullopt;
    const auto configuration = Ruskell::NativeUpdateConfiguration::standard();
    DesktopClient desktop(headless());
    return Ruskell::NativeUpdateHelper::runIfRequested(
        arguments, configuration, Ruskell::NativeUpdateHelper::desktopPorts(desktop, configuration));
}

// The tools run while an event loop waits for them, so this mode has a core application of its own.
std::optional<int> archiveVerification(const std::vector<std::string> &arguments) {
    if (!calls(arguments, Ruskell::NativeUpdateArchiveVerification::argument))
        return std::nullopt;
    std::string program = arguments.front();
    int argc = 1;
    char *argv[] = {program.data(), nullptr};
    QCoreApplication application(argc, argv);
    DesktopClient desktop(headless());
    Ruskell::NativeUpdater::adoptMainBundleLanguage(desktop);
    return Ruskell::NativeUpdateArchiveVerification::runIfRequested(
        Ruskell::NativeUpdateConfiguration::standard(), arguments,
        {desktop.tools(), desktop.bundles(), desktop.paths().temporary()}, std::cout, std::cerr);
}

} // namespace

int main(int argc, char **argv) {
    return Tavrin::ProcessEntry::run(
        argc, argv, []() -> Platform::Desktop & { return Platform::Simulated::usePlatform(); },
        {.updateHelper = updateHelper, .archiveVerification = archiveVerification}, seams());
}
