// The program's entry point: the simulated desktop is the backend. The verification modes plug
// into the delegate's launch modes, the kit's audits into its appearance audit; the update helper and the
// archive verification into the early modes, and the updater into the delegate's seams, once they are wired.
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Tavrin/Appearance/TavrinAppearanceAudit.h"
#include "Tavrin/Shell/LaunchOptions.h"
#include "Tavrin/Shell/UI/ProcessEntry.h"
#include "Tavrin/Verification/Verification.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Each verification mode under the delegate's name for its option; the delegate sets the policy.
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
        return Tavrin::TavrinAppearanceAudit::run(QCoreApplication::arguments(), window, input, appearance);
    };
    return seams;
}

} // namespace

int main(int argc, char **argv) {
    return Tavrin::ProcessEntry::run(
        argc, argv, []() -> Platform::Desktop & { return Platform::Simulated::usePlatform(); }, {}, seams());
}
