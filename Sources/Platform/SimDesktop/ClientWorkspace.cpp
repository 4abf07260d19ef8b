#include "Platform/SimDesktop/ClientWorkspace.h"

#include "Platform/AwaitingThread.h"
#include "Platform/RunLoop.h"
#include "Platform/SimDesktop/ClientApplication.h"
#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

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
    LaunchAwaiter(DesktopClient &desktop, std::string path, SimDesktop::LaunchOptions options)
        : desktop_(desktop), path_(std::move(path)), options_(std::move(options)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto finish = resumption_.completion(handle);
        try {
            desktop_.client().launch(
                path_, options_,
                [finish](std::optional<SimDesktop::AppRecord> app, std::optional<ClientError> error) {
                    finish({std::move(app), std::move(error)});
                });
        } catch (const ClientError &error) {
            finish({std::nullopt, error});
        }
    }

    OpenResult await_resume() {
        auto [app, error] = resumption_.take();
        OpenResult result;
        if (error)
            result.error = Base::Error("Platform.Workspace", error->code(), error->what());
        else if (app)
            result.application = std::make_shared<ClientApplication>(desktop_, *app);
        return result;
    }

private:
    using Outcome = std::pair<std::optional<SimDesktop::AppRecord>, std::optional<ClientError>>;

    DesktopClient &desktop_;
    std::string path_;
    SimDesktop::LaunchOptions options_;
    AwaitingThread<Outcome> resumption_;
};

} // namespace

ClientWorkspace::ClientWorkspace(DesktopClient &desktop) : desktop_(desktop) {}

ApplicationRef ClientWorkspace::wrap(const SimDesktop::AppRecord &record) {
    return std::make_shared<ClientApplication>(desktop_, record);
}

std::vector<ApplicationRef> ClientWorkspace::runningApplications() {
    try {
        std::vector<ApplicationRef> out;
        for (const auto &record : desktop_.client().apps())
            out.push_back(wrap(record));
        return out;
    } catch (const ClientError &) {
        return {};
    }
}

ApplicationRef ClientWorkspace::runningApplication(pid_t pid) {
    try {
        const auto record = desktop_.client().app(pid);
        return record && !record->terminated ? wrap(*record) : nullptr;
    } catch (const ClientError &) {
        return nullptr;
    }
}

std::vector<ApplicationRef> ClientWorkspace::runningApplications(const std::string &bundleIdentifier) {
    if (bundleIdentifier.empty())
        return {};
    try {
        std::vector<ApplicationRef> out;
        for (const auto &record : desktop_.client().apps(bundleIdentifier))
            out.push_back(wrap(record));
        return out;
    } catch (const ClientError &) {
        return {};
    }
}

ApplicationRef ClientWorkspace::frontmostApplication() {
    try {
        const auto front = desktop_.client().cachedFrontApp();
        return front ? wrap(*front) : nullptr;
    } catch (const ClientError &) {
        return nullptr;
    }
}

ApplicationRef ClientWorkspace::currentApplication() {
    if (auto own = runningApplication(desktop_.ownPid()))
        return own;
    SimDesktop::AppRecord record;
    record.pid = desktop_.ownPid();
    record.bundleId = desktop_.ownBundleIdentifier();
    return wrap(record);
}

void ClientWorkspace::setActivationPolicy(ActivationPolicy policy) {
    try {
        desktop_.client().setActivationPolicy(static_cast<SimDesktop::ActivationPolicy>(policy));
    } catch (const ClientError &) {
    }
}

QCoro::Task<OpenResult> ClientWorkspace::openApplication(std::string bundlePath,
                                                         OpenConfiguration configuration) {
    SimDesktop::LaunchOptions options;
    options.activates = configuration.activates;
    options.createsNewInstance = configuration.createsNewInstance;
    options.addsToRecentItems = configuration.addsToRecentItems;
    options.arguments = std::move(configuration.arguments);
    options.environment = std::move(configuration.environment);
    co_return co_await LaunchAwaiter(desktop_, desktop_.systemPaths().resolve(bundlePath),
                                     std::move(options));
}

bool ClientWorkspace::openURL(const std::string &url) {
    try {
        return desktop_.client().openURL(url);
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientWorkspace::openFile(const std::string &path) {
    try {
        return desktop_.client().openURL(desktop_.systemPaths().resolve(path));
    } catch (const ClientError &) {
        return false;
    }
}

bool ClientWorkspace::revealInFileViewer(const std::string &path) {
    try {
        return desktop_.client().reveal(desktop_.systemPaths().resolve(path));
    } catch (const ClientError &) {
        return false;
    }
}

std::optional<std::string> ClientWorkspace::bundlePathForIdentifier(const std::string &bundleIdentifier) {
    try {
        return desktop_.client().lookupBundle(bundleIdentifier);
    } catch (const ClientError &) {
        return std::nullopt;
    }
}

Subscription ClientWorkspace::observe(WorkspaceNotification notification,
                                      std::function<void(const ApplicationRef &)> callback) {
    std::lock_guard lock(*observersMutex_);
    const int id = nextObserver_++;
    (*observers_)[id] = {notification, std::move(callback)};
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
    if (!kind)
        return;
    ApplicationRef app = notification.app ? wrap(*notification.app) : nullptr;
    std::weak_ptr<Observers> weak = observers_;
    auto mutex = observersMutex_;
    RunLoop::performOnMain([weak, mutex, kind = *kind, app] {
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
