/*
 * Brings an application to the front and reports the application itself or a failure through the
 * request's completion. activate asks the application directly, then the window restorer; its
 * result leads to check, and from there a timer polls through confirm until the application is
 * active, has terminated or the attempts run out. A refusal or a timeout falls back, at most once
 * per request, to opening it through the workspace and polling again. Asynchronous steps carry a
 * copy of the Request and ask current before going on, so a request that has been replaced ends
 * without a completion.
 */
#include "VontrelCore/Runtime/ApplicationActivationCoordinator.h"

#include <QTimer>

#include <chrono>

namespace VontrelCore {

namespace {

using Failure = ApplicationActivationFailure;

// Path and callback come by value because the coroutine runs on after its caller has returned;
// workspace is a reference and must outlive the wait.
QCoro::Task<void> reopen(Platform::Workspace &workspace, std::string bundlePath, std::weak_ptr<int> alive,
                         std::function<void(bool failed)> onOpened) {
    Platform::OpenConfiguration configuration;
    configuration.activates = true;
    configuration.createsNewInstance = false;
    configuration.addsToRecentItems = false;
    const auto result = co_await workspace.openApplication(std::move(bundlePath), std::move(configuration));
    // onOpened reaches into the coordinator, so it runs only while the coordinator's lifetime
    // token exists; the opening itself goes on regardless.
    if (alive.lock())
        onOpened(result.error.has_value());
}

} // namespace

ApplicationActivationCoordinator::ApplicationActivationCoordinator(Platform::Workspace &workspace,
                                                                   Platform::Accessibility *accessibility,
                                                                   std::uint32_t activationOptions)
    : workspace_(workspace), activationOptions_(activationOptions), windowRestorer_(accessibility) {}

void ApplicationActivationCoordinator::cancel() {
    ++identity_;
    windowRestorer_.cancel();
}

void ApplicationActivationCoordinator::activate(std::int32_t pid, int confirmationAttempts,
                                                Completion completion) {
    // Must precede the Request, which copies identity_: a number taken before the increment would
    // belong to the request being ended.
    cancel();
    Request request{identity_, workspace_.runningApplication(pid), confirmationAttempts,
                    std::move(completion)};
    if (!request.application || request.application->isTerminated()) {
        request.completion(Failure::unavailable);
        return;
    }
    if (request.application->isHidden())
        request.application->unhide();
    // A refusal skips the window step. requestRejected is reported only if the workspace cannot
    // open the application either.
    if (!request.application->activate(activationOptions_)) {
        activateThroughWorkspace(request, Failure::requestRejected);
        return;
    }
    windowRestorer_.restoreIfNeeded(pid, [this, request](ApplicationWindowRestorer::Result result) {
        // The restorer's deliveries die with it, and it dies with this coordinator.
        if (current(request))
            windowStepDone(request, result);
    });
}

void ApplicationActivationCoordinator::windowStepDone(const Request &request,
                                                      ApplicationWindowRestorer::Result result) {
    switch (result) {
    case ApplicationWindowRestorer::Result::failed:
        request.completion(Failure::windowRestoreFailed);
        return;
    case ApplicationWindowRestorer::Result::reopen:
        if (!request.application->bundlePath()) {
            request.completion(Failure::reopenFailed);
            return;
        }
        // After a successful opening the full count of attempts still lies ahead, and a timeout
        // there may open the application a second time.
        openThroughWorkspace(request, [this, request](bool failed) {
            if (failed)
                request.completion(Failure::reopenFailed);
            else
                check(request);
        });
        return;
    case ApplicationWindowRestorer::Result::ready:
        check(request);
        return;
    }
}

// Looks once without waiting, so an application already in front completes at once. With 0
// attempts there is no polling and the workspace is tried directly.
void ApplicationActivationCoordinator::check(const Request &request) {
    if (!current(request))
        return;
    if (request.application->isActive())
        request.completion(request.application);
    else if (request.application->isTerminated())
        request.completion(Failure::unavailable);
    else if (request.confirmationAttempts < 1)
        activateThroughWorkspace(request, Failure::foregroundTimeout);
    else
        schedule(request, request.confirmationAttempts, false);
}

void ApplicationActivationCoordinator::schedule(const Request &request, int attempts,
                                                bool usedWorkspaceFallback) {
    // With context_ as its receiver, the pending shot is dropped when context_ is destroyed.
    QTimer::singleShot(std::chrono::milliseconds(pollMilliseconds), &context_,
                       [this, request, attempts, usedWorkspaceFallback] {
                           confirm(request, attempts, usedWorkspaceFallback);
                       });
}

// Attempts count down to 1: a start at 3 polls at 3, 2 and 1, and the last poll falls back or,
// after the fallback, reports the timeout.
void ApplicationActivationCoordinator::confirm(const Request &request, int attempts,
                                               bool usedWorkspaceFallback) {
    if (!current(request))
        return;
    // The answer is ignored, since isActive below decides.
    if (attempts == askAgainAtAttempt)
        request.application->activate(activationOptions_);
    if (request.application->isActive())
        request.completion(request.application);
    else if (request.application->isTerminated())
        request.completion(Failure::unavailable);
    else if (attempts > 1)
        schedule(request, attempts - 1, usedWorkspaceFallback);
    else if (!usedWorkspaceFallback)
        activateThroughWorkspace(request, Failure::foregroundTimeout);
    else
        request.completion(Failure::foregroundTimeout);
}

// Needs a bundle path, which both callers check first. The task is not kept: QCoro starts it at
// once and lets it finish on its own.
void ApplicationActivationCoordinator::openThroughWorkspace(const Request &request,
                                                            std::function<void(bool failed)> onOpened) {
    reopen(workspace_, *request.application->bundlePath(), lifetime_,
           [this, request, onOpened = std::move(onOpened)](bool failed) {
               if (current(request))
                   onOpened(failed);
           });
}

// The given failure is reported when there is no bundle path or the opening fails; once opened,
// running out of attempts gives foregroundTimeout, whatever led here.
void ApplicationActivationCoordinator::activateThroughWorkspace(const Request &request, Failure failure) {
    if (!request.application->bundlePath()) {
        request.completion(failure);
        return;
    }
    openThroughWorkspace(request, [this, request, failure](bool failed) {
        if (failed)
            request.completion(failure);
        else if (request.application->isActive())
            request.completion(request.application);
        else if (request.application->isTerminated())
            request.completion(Failure::unavailable);
        else
            schedule(request, workspaceAttempts, true);
    });
}

} // namespace VontrelCore
