#pragma once

#include "Platform/Workspace.h"
#include "VontrelCore/ApplicationActivationFailure.h"
#include "VontrelCore/Runtime/ApplicationWindowRestorer.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace VontrelCore {

// Brings a running application to the front and does not take the system's "yes" for the result:
// unhides it, asks it to activate, lets the window restorer bring back a minimised window or say
// it must be reopened, then polls until it really is the active application (asking once more on
// the way, and reopening it through the workspace as a last resort). One request at a time; a
// newer `activate` or `cancel` ends the older one silently at its next step.
//
// Main thread only. The completion runs on the main thread exactly once per request that is not
// superseded: at once for an application that is gone, otherwise later.
class ApplicationActivationCoordinator {
public:
    using Outcome = std::variant<Platform::ApplicationRef, ApplicationActivationFailure>;
    using Completion = std::function<void(const Outcome &)>;
    static constexpr int pollMilliseconds = 100;
    static constexpr int workspaceAttempts = 5;
    // The poll that asks the application a second time.
    static constexpr int askAgainAtAttempt = 3;

    ApplicationActivationCoordinator(Platform::Workspace &workspace, Platform::Accessibility *accessibility,
                                     std::uint32_t activationOptions);
    ApplicationActivationCoordinator(const ApplicationActivationCoordinator &) = delete;
    ApplicationActivationCoordinator &operator=(const ApplicationActivationCoordinator &) = delete;

    void activate(std::int32_t pid, int confirmationAttempts, Completion completion);
    void cancel();

private:
    struct Request {
        std::uint64_t identity;
        Platform::ApplicationRef application;
        int confirmationAttempts;
        Completion completion;
    };

    bool current(const Request &request) const { return request.identity == identity_; }
    void windowStepDone(const Request &request, ApplicationWindowRestorer::Result result);
    void check(const Request &request);
    void schedule(const Request &request, int attempts, bool usedWorkspaceFallback);
    void confirm(const Request &request, int attempts, bool usedWorkspaceFallback);
    // Reopens through the workspace; then `onOpened` with whether it failed, unless superseded.
    void openThroughWorkspace(const Request &request, std::function<void(bool failed)> onOpened);
    void activateThroughWorkspace(const Request &request, ApplicationActivationFailure failure);

    Platform::Workspace &workspace_;
    std::uint32_t activationOptions_;
    std::uint64_t identity_ = 0;
    ApplicationWindowRestorer windowRestorer_;
    // Timers and workspace replies are tied to it, so none arrives after the coordinator is gone.
    QObject context_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>();
};

} // namespace VontrelCore
