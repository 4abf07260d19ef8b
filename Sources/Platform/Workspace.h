#pragma once

#include "Platform/FileIcon.h"
#include "Platform/RunningApplication.h"
#include "Platform/Subscription.h"

#include "Base/Error.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class WorkspaceNotification {
    didLaunchApplication,
    didTerminateApplication,
    didActivateApplication,
    didHideApplication,
    didUnhideApplication,
    didWake,
    sessionDidBecomeActive,
    sessionDidResignActive,
    activeSpaceDidChange,
};

struct OpenConfiguration {
    bool activates = true;
    bool createsNewInstance = false;
    bool addsToRecentItems = true;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
};

// The outcome of launching a bundle. Both empty is possible: the system reported neither.
struct OpenResult {
    ApplicationRef application;
    std::optional<Base::Error> error;
};

// Running applications, the frontmost one, launching and opening, and the workspace's broadcasts.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In registration order; our own process included.
    virtual std::vector<ApplicationRef> runningApplications() = 0;
    virtual ApplicationRef runningApplication(pid_t pid) = 0;
    virtual std::vector<ApplicationRef> runningApplications(const std::string &bundleIdentifier) = 0;
    // Answered without a round trip, from state the desktop pushes before any notification about
    // it is dispatched; cheap enough for every key.
    virtual ApplicationRef frontmostApplication() = 0;
    virtual ApplicationRef currentApplication() = 0;
    // This program's bundle identifier, when it has one (log subsystems, own-window checks).
    std::optional<std::string> ownBundleIdentifier() {
        const auto own = currentApplication();
        return own ? own->bundleIdentifier() : std::nullopt;
    }
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;

    // Launches (or reopens) the bundle at `bundlePath`; completes after the application registered
    // and, when asked, came forward. Never blocks the caller's thread.
    virtual QCoro::Task<OpenResult> openApplication(std::string bundlePath,
                                                    OpenConfiguration configuration) = 0;
    // Opens a URL (a scheme's handler, or a file:// resource) and answers whether it was handled.
    virtual bool openURL(const std::string &url) = 0;
    virtual bool openFile(const std::string &path) = 0;
    virtual bool revealInFileViewer(const std::string &path) = 0;
    // The bundle path of the application with this identifier: a running one first.
    virtual std::optional<std::string> bundlePathForIdentifier(const std::string &bundleIdentifier) = 0;
    // The icon of a file or bundle (`path` as the system names it); never empty.
    virtual FileIcon iconForFile(const std::string &path) = 0;

    // Delivered on the main thread in the order the desktop sent them. The application is the one
    // the notification is about (none for wake, session and space changes).
    virtual Subscription observe(WorkspaceNotification notification,
                                 std::function<void(const ApplicationRef &application)> callback) = 0;
};

} // namespace Platform
