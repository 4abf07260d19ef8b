#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"

#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "Platform/SimDesktop/Qt/InteractiveAlerts.h"
#include "Platform/SimDesktop/Qt/InteractiveFilePanels.h"
#include "Platform/SimDesktop/Qt/QtLocalMonitors.h"
#include "Platform/SimDesktop/Qt/QtOwnWindows.h"
#include "Platform/SimDesktop/Qt/QtPasteboard.h"
#include "Platform/SimDesktop/Qt/RemoteAccessibility.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/SessionAlerts.h"
#include "Platform/SimDesktop/SessionFilePanels.h"

#include "SimDesktop/Qt/SessionClient.h"

#include <QtGlobal>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>
#include <exception>

Q_IMPORT_PLUGIN(SimDesktopIntegrationPlugin)
Q_IMPORT_PLUGIN(SimDesktopThemePlugin)

namespace Platform::Simulated {

namespace {

// The plugin's windows and this process's desktop share one app connection.
void shareConnection() {
    SimDesktopQt::SessionClient::provide(
        []() -> SimDesktop::Client & { return DesktopClient::shared().client(); });
}

} // namespace

DesktopClient &usePlatform() {
    DesktopClient *desktop = nullptr;
    try {
        desktop = &DesktopClient::shared();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "simdesktop: no simulated desktop session: %s\n", e.what());
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(1);
    }
    shareConnection();
    qputenv("QT_QPA_PLATFORM", "simdesktop");
    // Our own controls answer Accessibility in-process, never through a round trip into the GUI
    // thread.
    AccessibilityAdapter::install();
    // … and to other processes of the session, which the desktop forwards to us.
    RemoteAccessibility::serve(*desktop);
    // An interactive session's panels and alerts are our own dialogs.
    SessionFilePanels::setInteractive(std::make_shared<InteractiveFilePanels>(*desktop));
    SessionAlerts::setInteractive(std::make_shared<InteractiveAlerts>(&desktop->workspace()));
    DesktopClient::setLocalMonitors(std::make_shared<QtLocalMonitors>());
    DesktopClient::setOwnWindows(std::make_shared<QtOwnWindows>());
    DesktopClient::setPasteboard(std::make_shared<QtPasteboard>());
    return *desktop;
}

void useTheme() {
    shareConnection();
    qputenv("QT_QPA_PLATFORMTHEME", "simdesktop");
}

} // namespace Platform::Simulated
