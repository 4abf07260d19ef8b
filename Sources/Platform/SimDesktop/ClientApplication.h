#pragma once

#include "Platform/RunningApplication.h"

#include "SimDesktop/Client/Types.h"

namespace SimDesktop {
class ApplicationsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// A running application as the desktop reported it. Identity fields are the snapshot; the state
// questions read the connection's table of running applications, which the workspace's notices
// keep current (being active comes from the front-application cache, which the desktop updates
// before it announces any change): none asks the desktop.
class ClientApplication : public RunningApplication {
public:
    ClientApplication(SimDesktop::ApplicationsClient &applications, SimDesktop::AppRecord record);

    pid_t processIdentifier() const override { return record_.pid; }
    std::optional<std::string> bundleIdentifier() const override;
    std::optional<std::string> localizedName() const override;
    std::optional<std::string> bundlePath() const override;
    std::optional<std::string> executablePath() const override;
    std::optional<std::chrono::system_clock::time_point> launchDate() const override;
    ActivationPolicy activationPolicy() const override;
    FileIcon icon() const override;

    bool isActive() const override;
    bool isHidden() const override;
    bool isTerminated() const override;

    bool activate(std::uint32_t options) override;
    bool hide() override;
    bool unhide() override;
    bool terminate() override;
    bool forceTerminate() override;

private:
    std::optional<SimDesktop::AppRecord> live() const;

    SimDesktop::ApplicationsClient &applications_;
    SimDesktop::AppRecord record_;
};

} // namespace Platform::Simulated
