/*
 * Forwards questions about applications and requests to open things to the desktop server, and
 * passes workspace notices on to observers. A failed query ends as null, an empty list or no
 * value, and a failed open request as false; launching an application is different, as it carries
 * the error in its result. Server records are wrapped into application objects before callers see
 * them, and bundle and file paths are resolved first. Notices are queued to main, where the
 * observer table is read under a mutex that subscriptions share.
 */
#include "Platform/SimDesktop/ClientWorkspace.h"

#include "Platform/AwaitingThread.h"
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/ClientApplication.h"
#include "Platform/SimDesktop/ClientFileIcons.h"

#include "SimDesktop/Client/ApplicationsClient.h"

#include <array>
#include <coroutine>
#include <string_view>
#include <utility>

namespace Platform::Simulated {

using SimDesktop::ClientError;

namespace {

// A table without a destructor: the connection's reader thread looks names up until the process
// is gone, also while exit destroys the static objects (a map here was destroyed under it).
std::optional<WorkspaceNotification> notificationNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, WorkspaceNotification>, 9> names{{
        {"didLaunchApplication", WorkspaceNotification::didLaunchApplication},
        {"didTerminateApplication", WorkspaceNotification::didTerminateApplication},
        {"didActivateApplication", WorkspaceNotification::didActivateApplication},
        {"didHideApplication", WorkspaceNotification::didHideApplication},
        {"didUnhideApplication", WorkspaceNotification::didUnhideApplication},
        {"didWake", WorkspaceNotification::didWake},
        {"sessionDidBecomeActive", WorkspaceNotification::sessionDidBecomeActive},
        {"sessionDidResignActive", WorkspaceNotification::sessionDidResignActive},
        {"activeSpaceDidChange", WorkspaceNotification::activeSpaceDidChange},
    }};
    for (const auto &[named, kind] : names)
        if (named == name)
            return kind;
    return std::nullopt;
}

// Awaits a launch without blocking: the completion arrives on the connection's reader thread and
// resumes the coroutine on the thread that awaited.
class LaunchAwaiter {
public:
    LaunchAwaiter(SimDesktop::ApplicationsClient &applications, std::string path,
                  SimDesktop::LaunchOptions options)
        : applications_(applications), path_(std::move(path)), options_(std::move(options)) {}

    // Suspends every time, since the outcome can come only from the completion made in
    // await_suspend.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        // The callback takes its own copy of this completion, which leaves one here for the catch
        // below.
        auto finish = resumption_.completion(handle);
        try {
            applications_.launch(
                path_, options_,
                [finish](std::optional<SimDesktop::AppRecord> app, std::optional<ClientError> error) {
                    finish({std::move(app), std::move(error)});
                });
        } catch (const ClientError &error) {
            // A launch that throws is finished with the error here; without this the coroutine
            // would stay suspended, waiting for a completion.
            finish({std::nullopt, error});
        }
    }

    OpenResult await_resume() {
        // An error takes precedence over a record. With neither, the result carries no application
        // and no error.
        auto [app, error] = resumption_.take();
        OpenResult result;
        if (error)
            result.error = Base::Error("Platform.Workspace", error->code(), error->what());
        else if (app)
            result.application = std::make_shared<ClientApplication>(applications_, *app);
        return result;
    }

private:
    using Outcome = std::pair<std::optional<SimDesktop::AppRecord>, std::optional<ClientError>>;

    SimDesktop::ApplicationsClient &applications_;
    std::string path_;
    SimDesktop::LaunchOptions options_;
    AwaitingThread<Outcome> resumption_;
};

} // namespace

ClientWorkspace::ClientWorkspace(SimDesktop::ApplicationsClient &applications, const SystemPaths &paths,
                                 pid_t ownPid, std::string ownBundleIdentifier)
    : applications_(applications), paths_(paths), ownPid_(ownPid),
      ownBundleIdentifier_(std::move(ownBundleIdentifier)) {}

ApplicationRef ClientWorkspace::wrap(const SimDesktop::AppRecord &record) {
    return std::make_shared<ClientApplication>(applications_, record);
}

std::vector<ApplicationRef> ClientWorkspace::runningApplications() {
    return matching([](const SimDesktop::AppRecord &) { return true; });
}

ApplicationRef ClientWorkspace::runningApplication(pid_t pid) {
    try {
        const auto record = applications_.runningApp(pid);
        return record ? wrap(*record) : nullptr;
    } catch (const ClientError &) {
        return nullptr;
    }
}

std::vector<ApplicationRef> ClientWorkspace::runningApplications(const std::string &bundleIdentifier) {
    // Without this check an empty identifier would match the records whose own identifier is
    // empty.
    if (bundleIdentifier.empty())
        return {};
    return matching([&](const SimDesktop::AppRecord &record) { return record.bundleId == bundleIdentifier; });
}

// Fetches the running applications and wraps those the predicate accepts. The list is built inside
// the try block, so a failure gives an empty list and never a partial one.
std::vector<ApplicationRef>
ClientWorkspace::matching(const std::function<bool(const SimDesktop::AppRecord &)> &wanted) {
    try {
        std::vector<ApplicationRef> out;
        for (const auto &record : applications_.runningApps())
            if (wanted(record))
                out.push_back(wrap(record));
        return out;
    } catch (const ClientError &) {
        return {};
    }
}

ApplicationRef ClientWorkspace::frontmostApplication() {
    try {
        auto &connection = applications_.connection();
        // The front application comes from the connection's cache and not from a request of its
        // own, so the connection is renewed first; otherwise a lost one could go unnoticed here.
        connection.reconnectIfGone();
        const auto front = connection.cachedFrontApp();
        return front ? wrap(*front) : nullptr;
    } catch (const ClientError &) {
        return nullptr;
    }
}

ApplicationRef ClientWorkspace::currentApplication() {
    if (auto own = runningApplication(ownPid_))
        return own;
    // When the server does not know this process or cannot be reached, a record is made from the
    // process identifier and bundle identifier given at construction. Callers thus get an object
    // either way, but the other fields keep their defaults.
    SimDesktop::AppRecord record;
    record.pid = ownPid_;
    record.bundleId = ownBundleIdentifier_;
    return wrap(record);
}

void ClientWorkspace::setActivationPolicy(ActivationPolicy policy) {
    try {
        // The cast carries the number across unchanged, so both enumerations must give the same
        // value to the same policy.
        applications_.setActivationPolicy(static_cast<SimDesktop::ActivationPolicy>(policy));
    } catch (const ClientError &) {
    }
}

// Parameters are taken by value because a coroutine keeps its own copies of them; references could
// dangle once the caller has moved on while the launch is pending.
QCoro::Task<OpenResult> ClientWorkspace::openApplication(std::string bundlePath,
                                                         OpenConfiguration configuration) {
    SimDesktop::LaunchOptions options;
    options.activates = configuration.activates;
    options.createsNewInstance = configuration.createsNewInstance;
    options.addsToRecentItems = configuration.addsToRecentItems;
    options.arguments = std::move(configuration.arguments);
    options.environment = std::move(configuration.environment);
    co_return co_await LaunchAwaiter(applications_, paths_.resolve(bundlePath), std::move(options));
}

FileIcon ClientWorkspace::iconForFile(const std::string &path) {
    return ClientFileIcons::forFile(applications_, paths_.resolve(path));
}

bool ClientWorkspace::openURL(const std::string &url) {
    try {
        return applications_.openURL(url);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientWorkspace::openFile(const std::string &path) {
    try {
        // A file goes out through the same request as a URL, as a resolved path without a scheme.
        return applications_.openURL(paths_.resolve(path));
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientWorkspace::revealInFileViewer(const std::string &path) {
    try {
        return applications_.reveal(paths_.resolve(path));
    } catch (const ClientError &) {
        return false;
    }
}

std::optional<std::string> ClientWorkspace::bundlePathForIdentifier(const std::string &bundleIdentifier) {
    try {
        return applications_.lookupBundle(bundleIdentifier);
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

Subscription ClientWorkspace::observe(WorkspaceNotification notification,
                                      std::function<void(const ApplicationRef &)> callback) {
    std::lock_guard lock(*observersMutex_);
    // Numbers count upward and are not handed out again after a cancellation, so an old
    // subscription cannot erase a newer observer.
    const int id = nextObserver_++;
    (*observers_)[id] = {notification, std::move(callback)};
    // The subscription refers to the table weakly and carries its own copy of the mutex pointer,
    // never this object. It may be cancelled after the workspace is gone, in which case there is
    // nothing left to erase.
    std::weak_ptr<Observers> weak = observers_;
    auto mutex = observersMutex_;
    return Subscription([weak, mutex, id] {
        std::lock_guard lock(*mutex);
        if (auto observers = weak.lock())
            observers->erase(id);
    });
}

void ClientWorkspace::received(const SimDesktop::WorkspaceNotification &notification) {
    const auto kind = notificationNamed(notification.name);
    // Notices with a name outside the table are dropped before anything is queued.
    if (!kind)
        return;
    // Wrapped once, so the observers of this notice receive the same application object; a notice
    // without an application gives them null.
    ApplicationRef app = notification.app ? wrap(*notification.app) : nullptr;
    std::weak_ptr<Observers> weak = observers_;
    auto mutex = observersMutex_;
    RunLoop::performOnMain([weak, mutex, kind = *kind, app] {
        // Matching callbacks are copied under the lock and called after it is released. A callback
        // can therefore subscribe or cancel, both of which take this mutex, without deadlocking or
        // disturbing the loop over the table.
        std::vector<std::pair<int, std::function<void(const ApplicationRef &)>>> targets;
        {
            std::lock_guard lock(*mutex);
            auto observers = weak.lock();
            if (!observers)
                return;
            for (const auto &[id, entry] : *observers)
                if (entry.first == kind)
                    targets.emplace_back(id, entry.second);
        }
        for (const auto &[id, callback] : targets) {
            // Checked again before each call, because an earlier callback may have cancelled a
            // later one. If observers 1 and 2 both match and 1 cancels 2, then 2 is still in the
            // copied list but no longer in the table, and it is skipped.
            bool stillObserving;
            {
                std::lock_guard lock(*mutex);
                auto observers = weak.lock();
                stillObserving = observers && observers->count(id);
            }
            if (stillObserving)
                callback(app);
        }
    });
}

} // namespace Platform::Simulated
