#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Activities.h"
#include "Platform/Alerts.h"
#include "Platform/ApplicationRequests.h"
#include "Platform/Bundles.h"
#include "Platform/Clock.h"
#include "Platform/DarwinNotifications.h"
#include "Platform/DeviceNotifications.h"
#include "Platform/Displays.h"
#include "Platform/DockTile.h"
#include "Platform/EventSystem.h"
#include "Platform/FileCoordination.h"
#include "Platform/FilePanels.h"
#include "Platform/GlobalMonitors.h"
#include "Platform/Hid.h"
#include "Platform/InputSources.h"
#include "Platform/LocalMonitors.h"
#include "Platform/Logging.h"
#include "Platform/LoginItems.h"
#include "Platform/NetworkSettings.h"
#include "Platform/OwnWindows.h"
#include "Platform/Pasteboard.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Platform/StatusBar.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemSettings.h"
#include "Platform/TapOrder.h"
#include "Platform/Tools.h"
#include "Platform/Trust.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace Platform {

// Everything the program asks of the operating system, grouped by area. There is no global one:
// whoever needs the desktop gets it passed, and each executable's entry point (and each test)
// builds the backend it wants.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual EventSystem &events() = 0;
    virtual Workspace &workspace() = 0;
    virtual Displays &displays() = 0;
    virtual InputSources &inputSources() = 0;
    virtual Preferences &preferences() = 0;
    virtual Tools &tools() = 0;
    virtual Activities &activities() = 0;
    virtual DarwinNotifications &notifications() = 0;
    virtual Logging &logging() = 0;
    virtual Paths &paths() = 0;
    virtual Trust &trust() = 0;
    virtual SystemSettings &settings() = 0;
    virtual Clock &clock() = 0;
    // Other processes' windows (and our own) through the Accessibility interface; null where none
    // is served.
    virtual Accessibility *accessibility() = 0;
    virtual const SystemPaths &systemPaths() = 0;
    // Modal alerts and open/save panels, awaited.
    virtual Alerts &alerts() = 0;
    virtual FilePanels &filePanels() = 0;
    // Application bundles: by path, the program's own, their resources.
    virtual Bundles &bundles() = 0;
    // The system's requests to this application: quit, open documents.
    virtual ApplicationRequests &applicationRequests() = 0;
    // Virtual HID devices and HID managers; null where none is served.
    virtual Hid *hid() { return nullptr; }
    // The window server's list of windows; null where none is served.
    virtual WindowList *windowList() { return nullptr; }
    // The main application's login item; null where none is served.
    virtual LoginItems *loginItems() { return nullptr; }
    // The menu bar's status items and main-menu titles; null where none is served.
    virtual StatusBar *statusBar() { return nullptr; }
    // This application's Dock tile (reopen requests); null where none is served.
    virtual DockTile *dockTile() { return nullptr; }
    // The I/O registry's notifications (multitouch devices coming and going); null where none is served.
    virtual DeviceNotifications *deviceNotifications() { return nullptr; }
    // Copies of events delivered to other applications; null where none is served.
    virtual GlobalMonitors *globalMonitors() { return nullptr; }
    // File coordination and presenters; null where none is served.
    virtual FileCoordination *fileCoordination() { return nullptr; }
    // The system's proxy and TLS trust for HTTPS clients; null where none is served.
    virtual NetworkSettings *networkSettings() { return nullptr; }
    // Monitors of the events dispatched to this process; null where none is served.
    virtual LocalMonitors *localMonitors() { return nullptr; }
    // Levels and collection behaviours of this application's own windows; null where none is served.
    virtual OwnWindows *ownWindows() { return nullptr; }
    // The answers to this application's copies; null where the pasteboard tells none.
    virtual Pasteboard *pasteboard() { return nullptr; }

    // Ends the process at once with `status`, no destructor run: the desktop's connections going
    // now are the ending, not a loss to report, and the desktop sees the process go at once.
    [[noreturn]] virtual void endProcess(int status) {
        std::fflush(nullptr);
        std::_Exit(status);
    }

    // Where every engine of the program makes its event tap, so that the program's taps keep one
    // order over this desktop's event system.
    TapOrder &tapOrder() {
        std::call_once(tapOrderMade_, [this] { tapOrder_ = std::make_unique<TapOrder>(events()); });
        return *tapOrder_;
    }

private:
    std::once_flag tapOrderMade_;
    std::unique_ptr<TapOrder> tapOrder_;
};

} // namespace Platform
