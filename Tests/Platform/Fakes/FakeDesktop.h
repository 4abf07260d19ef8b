#pragma once

#include "Platform/Desktop.h"
#include "Platform/Fakes/FakeAccessibility.h"
#include "Platform/Fakes/FakeActivities.h"
#include "Platform/Fakes/FakeApplicationRequests.h"
#include "Platform/Fakes/FakeBundles.h"
#include "Platform/Fakes/FakeClock.h"
#include "Platform/Fakes/FakeDarwinNotifications.h"
#include "Platform/Fakes/FakeDeviceNotifications.h"
#include "Platform/Fakes/FakeDisplays.h"
#include "Platform/Fakes/FakeEventSystem.h"
#include "Platform/Fakes/FakeFileCoordination.h"
#include "Platform/Fakes/FakeGlobalMonitors.h"
#include "Platform/Fakes/FakeHid.h"
#include "Platform/Fakes/FakeInputSources.h"
#include "Platform/Fakes/FakeLocalMonitors.h"
#include "Platform/Fakes/FakeLogging.h"
#include "Platform/Fakes/FakeLoginItems.h"
#include "Platform/Fakes/FakeNetworkSettings.h"
#include "Platform/Fakes/FakePaths.h"
#include "Platform/Fakes/FakePreferences.h"
#include "Platform/Fakes/FakeStatusBar.h"
#include "Platform/Fakes/FakeSystemSettings.h"
#include "Platform/Fakes/FakeTools.h"
#include "Platform/Fakes/FakeTrust.h"
#include "Platform/Fakes/FakeWindowList.h"
#include "Platform/Fakes/FakeWorkspace.h"
#include "Platform/Fakes/ScriptedAlerts.h"
#include "Platform/Fakes/ScriptedFilePanels.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace PlatformFakes {

// An in-process desktop for unit tests: every area scripted, nothing asynchronous unless asked.
// Posted events, workspace and display notifications and Darwin notifications wait in one FIFO
// until `settle()` runs them in order on the calling thread, so a test decides exactly when the
// code under test gets called back. Alerts and panels are scripted (`ScriptedAlerts`,
// `ScriptedFilePanels`).
class FakeDesktop : public Platform::Desktop {
public:
    struct Options {
        std::string ownBundleIdentifier = "com.example.tavrin";
        std::string ownName = "Tavrin";
    };

    FakeDesktop();
    explicit FakeDesktop(Options options);
    ~FakeDesktop() override;
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    FakeEventSystem &events() override { return *events_; }
    FakeWorkspace &workspace() override { return *workspace_; }
    FakeDisplays &displays() override { return *displays_; }
    FakeInputSources &inputSources() override { return inputSources_; }
    FakePreferences &preferences() override { return preferences_; }
    FakeTools &tools() override { return tools_; }
    FakeActivities &activities() override { return activities_; }
    FakeDarwinNotifications &notifications() override { return *notifications_; }
    FakeLogging &logging() override { return logging_; }
    FakePaths &paths() override { return paths_; }
    FakeTrust &trust() override { return trust_; }
    FakeSystemSettings &settings() override { return settings_; }
    FakeClock &clock() override { return clock_; }
    FakeWindowList *windowList() override { return &windowList_; }
    FakeLoginItems *loginItems() override { return &loginItems_; }
    FakeAccessibility *accessibility() override { return &accessibility_; }
    FakeHid *hid() override { return &hid_; }
    FakeGlobalMonitors *globalMonitors() override { return &globalMonitors_; }
    FakeLocalMonitors *localMonitors() override { return &localMonitors_; }
    FakeStatusBar *statusBar() override { return &statusBar_; }
    FakeDockTile *dockTile() override { return &dockTile_; }
    FakeDeviceNotifications *deviceNotifications() override { return &deviceNotifications_; }
    FakeFileCoordination *fileCoordination() override { return &fileCoordination_; }
    FakeNetworkSettings *networkSettings() override { return &networkSettings_; }
    // Maps system paths into "<fake root>/root", like the desktop's session root.
    const Platform::SystemPaths &systemPaths() override { return *systemPaths_; }
    ScriptedAlerts &alerts() override { return alerts_; }
    ScriptedFilePanels &filePanels() override { return filePanels_; }
    FakeBundles &bundles() override { return bundles_; }
    FakeApplicationRequests &applicationRequests() override { return applicationRequests_; }

    // Runs queued work (routing, notifications) in FIFO order until none is left, including work
    // queued meanwhile. Returns how many items ran.
    int settle();
    // With auto-settle on, queuing also schedules a settle on the Qt main thread, for code that
    // awaits events through the event loop.
    void setAutoSettle(bool on);
    // Queues work for the next settle; any thread.
    void enqueue(std::function<void()> work);
    bool hasPendingWork() const;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    bool autoSettle_ = false;
    bool settleScheduled_ = false;

    FakeClock clock_;
    FakeTrust trust_;
    FakeAccessibility accessibility_{trust_};
    FakeSystemSettings settings_;
    FakeLogging logging_;
    FakeActivities activities_;
    FakePaths paths_;
    FakeWindowList windowList_;
    FakeLoginItems loginItems_;
    FakeInputSources inputSources_;
    FakePreferences preferences_;
    FakeTools tools_;
    // The platform's coordinator lasts as long as the process, and work on a folder's line may
    // still reach it after the desktop of a test has gone (a monitor stopped, a write in flight).
    FakeFileCoordination &fileCoordination_ = FakeFileCoordination::lastingTheProcess();
    FakeNetworkSettings networkSettings_;
    ScriptedAlerts alerts_;
    ScriptedFilePanels filePanels_;
    FakeBundles bundles_;
    FakeStatusBar statusBar_{*this};
    FakeDockTile dockTile_{*this};
    std::optional<Platform::SystemPaths> systemPaths_;
    FakeDeviceNotifications deviceNotifications_{*this};
    FakeHid hid_{*this};
    FakeGlobalMonitors globalMonitors_{*this, getpid()};
    FakeLocalMonitors localMonitors_;
    FakeApplicationRequests applicationRequests_{*this};
    std::unique_ptr<FakeDarwinNotifications> notifications_;
    std::unique_ptr<FakeDisplays> displays_;
    std::unique_ptr<FakeWorkspace> workspace_;
    std::unique_ptr<FakeEventSystem> events_;
};

} // namespace PlatformFakes
