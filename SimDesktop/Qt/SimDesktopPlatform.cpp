/*
 * Readies the process for the simulated desktop: checks that a session can be joined, then selects
 * the statically linked Qt plugins through the environment and installs the interactive panels and
 * alerts.
 */
#include "SimDesktop/Qt/SimDesktopPlatform.h"

#include "SimDesktop/Qt/InteractiveAlerts.h"
#include "SimDesktop/Qt/InteractiveFilePanels.h"

#include "Platform/DesktopClient.h"
#include "Platform/SessionAlerts.h"
#include "Platform/SessionFilePanels.h"

#include <QtGlobal>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>
#include <exception>

Q_IMPORT_PLUGIN(SimDesktopIntegrationPlugin)
Q_IMPORT_PLUGIN(SimDesktopThemePlugin)

namespace SimDesktopQt {

void usePlatform() {
    try {
        // Connecting first lets a failure end the program with one plain line, before any Qt
        // setup.
        Platform::DesktopClient::shared();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "simdesktop: no simulated desktop session: %s\n", e.what());
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(1);
    }
    // Qt reads this while constructing QApplication; set later, it has no effect.
    qputenv("QT_QPA_PLATFORM", "simdesktop");
    // An interactive session's panels and alerts are our own dialogs.
    Platform::SessionFilePanels::setInteractive(std::make_shared<InteractiveFilePanels>());
    Platform::SessionAlerts::setInteractive(std::make_shared<InteractiveAlerts>());
}

void useTheme() {
    qputenv("QT_QPA_PLATFORMTHEME", "simdesktop");
}

} // namespace SimDesktopQt
