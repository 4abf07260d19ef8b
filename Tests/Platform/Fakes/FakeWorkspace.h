#pragma once

#include "Platform/Fakes/FakeApplication.h"
#include "Platform/Workspace.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;

// A scripted workspace: the running applications, the frontmost one, launches and opens.
// Notifications reach observers on the next settle, in the order they happened.
class FakeWorkspace : public Platform::Workspace {
public:
    struct Launch {
        std::string bundlePath;
        Platform::OpenConfiguration configuration;
    };
    // How a launch of a bundle ends when it is not simply started from an installed setup.
    enum class LaunchOutcome { start, fail, neither };

    FakeWorkspace(FakeDesktop &desktop, FakeApplication::Setup own);

    std::vector<Platform::ApplicationRef> runningApplications() override;
    Platform::ApplicationRef runningApplication(pid_t pid) override;
    std::vector<Platform::ApplicationRef> runningApplications(const std::string &bundleIdentifier) override;
    Platform::ApplicationRef frontmostApplication() override;
    Platform::ApplicationRef currentApplication() override { return own_; }
    void setActivationPolicy(Platform::ActivationPolicy policy) override {
        own_->setActivationPolicy(policy);
    }

    QCoro::Task<Platform::OpenResult> openApplication(std::string bundlePath,
                                                      Platform::OpenConfiguration configuration) override;
    bool openURL(const std::string &url) override;
    bool openFile(const std::string &path) override;
    bool revealInFileViewer(const std::string &path) override;
    std::optional<std::string> bundlePathForIdentifier(const std::string &bundleIdentifier) override;
    // A scripted icon, else the generic one: installed bundles and "….app" paths are applications,
    // paths ending in "/" folders, anything else a document.
    Platform::FileIcon iconForFile(const std::string &path) override;
    Platform::Subscription observe(Platform::WorkspaceNotification notification,
                                   std::function<void(const Platform::ApplicationRef &)> callback) override;

    // ---- scripting ----
    // Registers a running application (announced as launched).
    std::shared_ptr<FakeApplication> addApplication(FakeApplication::Setup setup);
    // Co-operative activation, as the desktop has it by default: while our own application is
    // not in front, a request without options is accepted and changes nothing. Off by default here,
    // so a test opts in.
    void setCooperativeActivation(bool on) { cooperativeActivation_ = on; }
    bool refusesCooperatively(const FakeApplication &target, std::uint32_t options) const;
    std::shared_ptr<FakeApplication> own() const { return own_; }
    std::shared_ptr<FakeApplication> application(pid_t pid) const;
    // Makes the application frontmost (none with null), announcing the activation.
    void setFrontmost(const std::shared_ptr<FakeApplication> &application);
    // Sends a notification that is not about an application (wake, session, space).
    void broadcast(Platform::WorkspaceNotification notification,
                   Platform::ApplicationRef application = nullptr);
    // A bundle `openApplication` can start.
    void installBundle(const std::string &bundlePath, FakeApplication::Setup setup);
    void scriptLaunch(const std::string &bundlePath, LaunchOutcome outcome);
    // `openURL`/`openFile` answer false for targets starting with `prefix`.
    void failOpening(const std::string &prefix) { openFailures_.push_back(prefix); }
    std::vector<Launch> launches() const { return launches_; }
    std::vector<std::string> opened() const { return opened_; }
    void setIcon(const std::string &path, Platform::FileIcon icon) {
        const std::lock_guard lock(iconsMutex_);
        icons_[path] = std::move(icon);
    }
    // Every path `iconForFile` was asked for, in order.
    std::vector<std::string> iconRequests() const {
        const std::lock_guard lock(iconsMutex_);
        return iconRequests_;
    }
    // How many times every running application was asked for (`runningApplications()`).
    int listings() const { return listings_; }

    // ---- used by FakeApplication ----
    pid_t frontPid() const { return front_; }
    std::uint64_t now() const;
    void catchUp(); // applies `acceptAfter` activations whose time came
    void bringForward(FakeApplication &application);
    void end(FakeApplication &application);
    void didHide(FakeApplication &application);
    void didUnhide(FakeApplication &application);

private:
    std::shared_ptr<FakeApplication> shared(const FakeApplication &application) const;
    void frontLeft(const FakeApplication &application);
    std::shared_ptr<FakeApplication> start(FakeApplication::Setup setup);

    FakeDesktop &desktop_;
    std::shared_ptr<FakeApplication> own_;
    bool cooperativeActivation_ = false;
    std::vector<std::shared_ptr<FakeApplication>> running_;
    std::vector<pid_t> recency_; // most recently active first
    pid_t front_ = 0;
    pid_t nextPid_ = 2000;
    std::map<std::string, FakeApplication::Setup> installed_;
    std::map<std::string, LaunchOutcome> launchOutcomes_;
    std::vector<Launch> launches_;
    std::vector<std::string> opened_;
    std::vector<std::string> openFailures_;
    // Icons are asked for on the file worker's threads, as the platform's are.
    mutable std::mutex iconsMutex_;
    std::map<std::string, Platform::FileIcon> icons_;
    std::vector<std::string> iconRequests_;
    int listings_ = 0;
    using Observers = std::map<int, std::pair<Platform::WorkspaceNotification,
                                              std::function<void(const Platform::ApplicationRef &)>>>;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    int nextObserver_ = 0;
};

} // namespace PlatformFakes
