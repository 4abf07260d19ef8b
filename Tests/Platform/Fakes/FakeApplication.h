#pragma once

#include "Platform/RunningApplication.h"

#include <memory>
#include <optional>
#include <string>

namespace PlatformFakes {

class FakeWorkspace;

// A scripted running application. Its answers to activation and hiding follow the behaviours a
// test sets, the way the desktop's per-bundle policies do.
class FakeApplication : public Platform::RunningApplication {
public:
    struct Setup {
        pid_t pid = 0; // 0: the workspace picks one
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> localizedName;
        std::optional<std::string> bundlePath;
        std::optional<std::string> executablePath;
        Platform::ActivationPolicy policy = Platform::ActivationPolicy::regular;
        std::optional<Platform::FileIcon> icon; // none: the generic application icon

        static Setup of(pid_t pid, std::string bundleIdentifier,
                        std::optional<std::string> name = std::nullopt) {
            Setup setup;
            setup.pid = pid;
            setup.bundleIdentifier = std::move(bundleIdentifier);
            setup.localizedName = std::move(name);
            return setup;
        }
    };
    enum class Activation {
        accept,                // comes forward at once
        refuse,                // the request is refused
        acceptNever,           // accepted, never comes forward
        acceptOnSecondRequest, // accepted every time, comes forward at the second request
        acceptAfter,           // accepted, comes forward once `activationDelay` has passed on the clock
        quitOnActivate,        // accepted, then the application quits
    };
    enum class Hiding { accept, refuse, ignore };

    FakeApplication(FakeWorkspace &workspace, Setup setup, std::chrono::system_clock::time_point launchDate);

    pid_t processIdentifier() const override { return setup_.pid; }
    std::optional<std::string> bundleIdentifier() const override { return setup_.bundleIdentifier; }
    std::optional<std::string> localizedName() const override { return setup_.localizedName; }
    std::optional<std::string> bundlePath() const override { return setup_.bundlePath; }
    std::optional<std::string> executablePath() const override { return setup_.executablePath; }
    std::optional<std::chrono::system_clock::time_point> launchDate() const override { return launchDate_; }
    Platform::ActivationPolicy activationPolicy() const override { return setup_.policy; }
    Platform::FileIcon icon() const override;

    bool isActive() const override;
    bool isHidden() const override { return hidden_; }
    bool isTerminated() const override { return terminated_; }

    bool activate(std::uint32_t options) override;
    bool hide() override;
    bool unhide() override;
    bool terminate() override;
    bool forceTerminate() override;

    void setActivationPolicy(Platform::ActivationPolicy policy) { setup_.policy = policy; }

    Activation activation = Activation::accept;
    double activationDelay = 0; // seconds, for `acceptAfter`
    Hiding hiding = Hiding::accept;
    // When set, a polite quit is ignored (the application stays).
    bool ignoresQuit = false;

    int activationRequests = 0;
    std::optional<std::uint32_t> lastActivationOptions;
    int reopenRequests = 0;
    int quitRequests = 0;

private:
    friend class FakeWorkspace;

    FakeWorkspace &workspace_;
    Setup setup_;
    std::chrono::system_clock::time_point launchDate_;
    bool hidden_ = false;
    bool terminated_ = false;
    std::optional<std::uint64_t> comesForwardAt; // uptime, for `acceptAfter`
};

} // namespace PlatformFakes
