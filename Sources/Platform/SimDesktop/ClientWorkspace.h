/*
 * Gives the program its view of running applications, launches and file icons by asking the
 * session through a borrowed ApplicationsClient. Workspace news comes the other way, through
 * `received` on the connection's reader thread, and is passed on to observers on the main thread.
 * Registration and delivery can therefore meet on different threads, which is why the observer map
 * has a mutex of its own.
 */
#pragma once

#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include "SimDesktop/Client/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace SimDesktop {
class ApplicationsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientWorkspace : public Workspace {
public:
    // `ownPid` and `ownBundleIdentifier`: this process, as it registered; `paths` resolve the paths
    // a program names into the session's root.
    ClientWorkspace(SimDesktop::ApplicationsClient &applications, const SystemPaths &paths, pid_t ownPid,
                    std::string ownBundleIdentifier);

    std::vector<ApplicationRef> runningApplications() override;
    ApplicationRef runningApplication(pid_t pid) override;
    std::vector<ApplicationRef> runningApplications(const std::string &bundleIdentifier) override;
    ApplicationRef frontmostApplication() override;
    ApplicationRef currentApplication() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    // Both arguments are taken by value so that the coroutine owns its copies; references could
    // dangle while the task is suspended.
    QCoro::Task<OpenResult> openApplication(std::string bundlePath, OpenConfiguration configuration) override;
    bool openURL(const std::string &url) override;
    bool openFile(const std::string &path) override;
    bool revealInFileViewer(const std::string &path) override;
    std::optional<std::string> bundlePathForIdentifier(const std::string &bundleIdentifier) override;
    FileIcon iconForFile(const std::string &path) override;
    Subscription observe(WorkspaceNotification notification,
                         std::function<void(const ApplicationRef &)> callback) override;

    // From the connection's reader thread; observers are called on the main thread.
    void received(const SimDesktop::WorkspaceNotification &notification);

private:
    ApplicationRef wrap(const SimDesktop::AppRecord &record);
    // The running applications `wanted` accepts, in registration order.
    std::vector<ApplicationRef> matching(const std::function<bool(const SimDesktop::AppRecord &)> &wanted);

    // Borrowed, like `paths_`: the owner must keep both alive for as long as calls are made here.
    SimDesktop::ApplicationsClient &applications_;
    const SystemPaths &paths_;
    const pid_t ownPid_;
    const std::string ownBundleIdentifier_;
    using Observers =
        std::map<int, std::pair<WorkspaceNotification, std::function<void(const ApplicationRef &)>>>;
    // Held through shared pointers, so whoever copies them can still lock the mutex and use the
    // map after the workspace is gone.
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    std::shared_ptr<std::mutex> observersMutex_ = std::make_shared<std::mutex>();
    int nextObserver_ = 0;
};

} // namespace Platform::Simulated
