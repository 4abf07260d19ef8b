/*
 * Models the running applications and which of them is in front. Operations change this state at
 * once, but the matching notifications are queued on the desktop, so an observer may see state
 * newer than the event it is told about. Launching, hiding, ending and activating all meet in
 * bringForward() and frontLeft(), which keep the front process and the recency list in step. Opens
 * and launches are recorded before their outcome is decided, so refused ones show up as well.
 */
#include "Platform/Fakes/FakeWorkspace.h"

#include "Platform/Fakes/FakeDesktop.h"

#include "SimDesktop/Protocol/GenericIcons.h"

#include <algorithm>

namespace PlatformFakes {

using Platform::WorkspaceNotification;

FakeWorkspace::FakeWorkspace(FakeDesktop &desktop, FakeApplication::Setup own) : desktop_(desktop) {
    own_ = std::make_shared<FakeApplication>(*this, std::move(own), std::chrono::system_clock::now());
    // Our own application joins the list without a launch notification and without coming to the
    // front.
    running_.push_back(own_);
}

std::uint64_t FakeWorkspace::now() const {
    return desktop_.clock().uptimeNanoseconds();
}

std::vector<Platform::ApplicationRef> FakeWorkspace::runningApplications() {
    ++listings_;
    return {running_.begin(), running_.end()};
}

Platform::ApplicationRef FakeWorkspace::runningApplication(pid_t pid) {
    return application(pid);
}

std::shared_ptr<FakeApplication> FakeWorkspace::application(pid_t pid) const {
    for (const auto &app : running_)
        if (app->processIdentifier() == pid)
            return app;
    return nullptr;
}

std::vector<Platform::ApplicationRef>
FakeWorkspace::runningApplications(const std::string &bundleIdentifier) {
    std::vector<Platform::ApplicationRef> out;
    for (const auto &app : running_)
        if (app->bundleIdentifier() == bundleIdentifier)
            out.push_back(app);
    return out;
}

Platform::ApplicationRef FakeWorkspace::frontmostApplication() {
    // Delayed activations are not driven by a timer; they take effect when someone looks, so they
    // must be applied before the front process is read.
    catchUp();
    return application(front_);
}

// Turns a reference into the owning pointer that notifications need. Null means the application is
// no longer in the running list.
std::shared_ptr<FakeApplication> FakeWorkspace::shared(const FakeApplication &application) const {
    for (const auto &app : running_)
        if (app.get() == &application)
            return app;
    return nullptr;
}

void FakeWorkspace::catchUp() {
    for (const auto &app : running_)
        if (app->comesForwardAt && now() >= *app->comesForwardAt) {
            // Cleared first so that the activation happens once. If several are due together, the
            // last one in running order ends up in front.
            app->comesForwardAt.reset();
            bringForward(*app);
        }
}

void FakeWorkspace::bringForward(FakeApplication &application) {
    auto app = shared(application);
    if (!app)
        return;
    // Unhiding comes before the check for already being in front, so a hidden front application is
    // still shown, and observers hear of the unhide before the activation.
    if (app->hidden_) {
        app->hidden_ = false;
        broadcast(WorkspaceNotification::didUnhideApplication, app);
    }
    if (front_ == app->processIdentifier())
        return;
    front_ = app->processIdentifier();
    // Removing the process before inserting it at the head keeps it from being listed twice.
    std::erase(recency_, front_);
    recency_.insert(recency_.begin(), front_);
    broadcast(WorkspaceNotification::didActivateApplication, app);
}

void FakeWorkspace::setFrontmost(const std::shared_ptr<FakeApplication> &application) {
    if (application) {
        bringForward(*application);
    } else {
        // No notification is sent, and the recency list keeps its order.
        front_ = 0;
    }
}

void FakeWorkspace::frontLeft(const FakeApplication &application) {
    if (front_ != application.processIdentifier())
        return;
    // Zero means no application is in front, and it stays that way if no candidate below
    // qualifies.
    front_ = 0;
    for (const pid_t pid : recency_) {
        auto next = this->application(pid);
        if (next && next.get() != &application && !next->hidden_ && !next->terminated_ &&
            next->activationPolicy() == Platform::ActivationPolicy::regular) {
            // This call reorders the list being iterated and invalidates the loop's iterators, so
            // the return must follow directly.
            bringForward(*next);
            return;
        }
    }
}

void FakeWorkspace::end(FakeApplication &application) {
    auto app = shared(application);
    if (!app || app->terminated_)
        return;
    // The local pointer keeps the application alive once it is out of the running list. The
    // termination is queued before frontLeft() activates a successor, so observers hear the two in
    // that order.
    app->terminated_ = true;
    std::erase(running_, app);
    std::erase(recency_, app->processIdentifier());
    broadcast(WorkspaceNotification::didTerminateApplication, app);
    frontLeft(*app);
}

void FakeWorkspace::didHide(FakeApplication &application) {
    broadcast(WorkspaceNotification::didHideApplication, shared(application));
    frontLeft(application);
}

void FakeWorkspace::didUnhide(FakeApplication &application) {
    broadcast(WorkspaceNotification::didUnhideApplication, shared(application));
}

std::shared_ptr<FakeApplication> FakeWorkspace::start(FakeApplication::Setup setup) {
    // A process identifier of 0 asks for the next free number, counting up from 2000; other values
    // are used as given, without a check for duplicates.
    if (setup.pid == 0)
        setup.pid = nextPid_++;
    auto app = std::make_shared<FakeApplication>(*this, std::move(setup), std::chrono::system_clock::now());
    running_.push_back(app);
    broadcast(WorkspaceNotification::didLaunchApplication, app);
    return app;
}

std::shared_ptr<FakeApplication> FakeWorkspace::addApplication(FakeApplication::Setup setup) {
    return start(std::move(setup));
}

void FakeWorkspace::broadcast(WorkspaceNotification notification, Platform::ApplicationRef application) {
    // Held weakly, so a notification still queued when the workspace is destroyed does nothing.
    std::weak_ptr<Observers> weak = observers_;
    desktop_.enqueue([weak, notification, application] {
        auto observers = weak.lock();
        if (!observers)
            return;
        const auto copy = *observers; // an observer may unsubscribe while called
        // The copy keeps the callback being run alive, and the count check skips observers removed
        // earlier in this round.
        for (const auto &[id, entry] : copy)
            if (entry.first == notification && observers->count(id))
                entry.second(application);
    });
}

Platform::Subscription
FakeWorkspace::observe(WorkspaceNotification notification,
                       std::function<void(const Platform::ApplicationRef &)> callback) {
    const int id = nextObserver_++;
    (*observers_)[id] = {notification, std::move(callback)};
    // A subscription may outlive the workspace; cancelling it then finds no table and does
    // nothing.
    std::weak_ptr<Observers> weak = observers_;
    return Platform::Subscription([weak, id] {
        if (auto observers = weak.lock())
            observers->erase(id);
    });
}

void FakeWorkspace::installBundle(const std::string &bundlePath, FakeApplication::Setup setup) {
    setup.bundlePath = bundlePath;
    installed_[bundlePath] = std::move(setup);
}

void FakeWorkspace::scriptLaunch(const std::string &bundlePath, LaunchOutcome outcome) {
    launchOutcomes_[bundlePath] = outcome;
}

QCoro::Task<Platform::OpenResult> FakeWorkspace::openApplication(std::string bundlePath,
                                                                 Platform::OpenConfiguration configuration) {
    launches_.push_back({bundlePath, configuration});
    const auto outcome = launchOutcomes_.find(bundlePath);
    // The result carries neither an application nor an error.
    if (outcome != launchOutcomes_.end() && outcome->second == LaunchOutcome::neither)
        co_return Platform::OpenResult{};
    const auto installed = installed_.find(bundlePath);
    // A path that was not installed fails even when its outcome is scripted as `start`.
    if ((outcome != launchOutcomes_.end() && outcome->second == LaunchOutcome::fail) ||
        installed == installed_.end())
        co_return Platform::OpenResult{
            nullptr,
            Base::Error("NSCocoaErrorDomain", 1, "The application could not be launched: " + bundlePath)};

    std::shared_ptr<FakeApplication> app;
    // A running instance of the same bundle path is reused and its reopen request counted, unless
    // a new instance was asked for. Only a real start sends a launch notification.
    if (!configuration.createsNewInstance)
        for (const auto &candidate : running_)
            if (candidate->bundlePath() == bundlePath) {
                app = candidate;
                ++app->reopenRequests;
                break;
            }
    if (!app)
        app = start(installed->second);
    if (configuration.activates)
        bringForward(*app);
    co_return Platform::OpenResult{app, std::nullopt};
}

bool FakeWorkspace::openURL(const std::string &url) {
    opened_.push_back(url);
    // Scripted failures are tested first, so they win over the accepted schemes below.
    for (const auto &prefix : openFailures_)
        if (url.rfind(prefix, 0) == 0)
            return false;
    for (const char *scheme : {"http:", "https:", "x-apple.systempreferences:", "file:"})
        if (url.rfind(scheme, 0) == 0)
            return true;
    return false;
}

bool FakeWorkspace::openFile(const std::string &path) {
    opened_.push_back(path);
    for (const auto &prefix : openFailures_)
        if (path.rfind(prefix, 0) == 0)
            return false;
    return true;
}

bool FakeWorkspace::revealInFileViewer(const std::string &path) {
    return openFile(path);
}

std::optional<std::string> FakeWorkspace::bundlePathForIdentifier(const std::string &bundleIdentifier) {
    // Running applications take precedence over installed bundles; among the latter, the first
    // path in sort order wins.
    for (const auto &app : running_)
        if (app->bundleIdentifier() == bundleIdentifier && app->bundlePath())
            return app->bundlePath();
    for (const auto &[path, setup] : installed_)
        if (setup.bundleIdentifier == bundleIdentifier)
            return path;
    return std::nullopt;
}

bool FakeWorkspace::refusesCooperatively(const FakeApplication &target, std::uint32_t options) const {
    // A request is refused only if it has no options, targets another application and comes while
    // our own is not active.
    return cooperativeActivation_ && options == 0 && &target != own_.get() && !own_->isActive();
}

Platform::FileIcon FakeWorkspace::iconForFile(const std::string &path) {
    {
        const std::lock_guard lock(iconsMutex_);
        iconRequests_.push_back(path);
        // The lock covers just the scripted icons and the request log; the generic icon is built
        // outside it.
        if (auto it = icons_.find(path); it != icons_.end())
            return it->second;
    }
    Platform::FileIcon icon;
    // Tested before the trailing slash, so "X.app/" counts as an application and not as a folder.
    const bool bundle = installed_.count(path) || path.ends_with(".app") || path.ends_with(".app/");
    icon.kind = bundle                ? Platform::FileIconKind::application
                : path.ends_with('/') ? Platform::FileIconKind::folder
                                      : Platform::FileIconKind::document;
    icon.png =
        std::string(SimDesktop::genericIconPng(bundle                                        ? "application"
                                               : icon.kind == Platform::FileIconKind::folder ? "folder"
                                                                                             : "document"));
    return icon;
}

} // namespace PlatformFakes
