/*
 * Turns the behaviours a test sets into answers to activation, hiding and quitting. Changes that
 * concern the whole desktop, such as coming forward or ending, are handed to the workspace. Once
 * terminated, the application refuses every such request.
 */
#include "Platform/Fakes/FakeApplication.h"

#include "Platform/Fakes/FakeWorkspace.h"

#include "SimDesktop/Protocol/GenericIcons.h"

namespace PlatformFakes {

FakeApplication::FakeApplication(FakeWorkspace &workspace, Setup setup,
                                 std::chrono::system_clock::time_point launchDate)
    : workspace_(workspace), setup_(std::move(setup)), launchDate_(launchDate) {}

Platform::FileIcon FakeApplication::icon() const {
    if (setup_.icon)
        return *setup_.icon;
    return {Platform::FileIconKind::application, {}, std::string(SimDesktop::genericIconPng("application"))};
}

bool FakeApplication::isActive() const {
    workspace_.catchUp();
    return !terminated_ && workspace_.frontPid() == setup_.pid;
}

bool FakeApplication::activate(std::uint32_t options) {
    if (terminated_)
        return false;
    // Counted before the policy and the workspace can turn the request down. A request stopped by
    // either is therefore the first of the two that acceptOnSecondRequest waits for.
    ++activationRequests;
    lastActivationOptions = options;
    if (setup_.policy == Platform::ActivationPolicy::prohibited)
        return false;
    if (workspace_.refusesCooperatively(*this, options))
        return true;
    switch (activation) {
    case Activation::accept:
        workspace_.bringForward(*this);
        return true;
    case Activation::refuse:
        return false;
    case Activation::acceptNever:
        return true;
    case Activation::acceptOnSecondRequest:
        if (activationRequests >= 2)
            workspace_.bringForward(*this);
        return true;
    case Activation::acceptAfter:
        // The delay is turned into nanoseconds: 0.5 s adds 500,000,000 to the current uptime.
        // Another request starts the delay anew.
        comesForwardAt = workspace_.now() + static_cast<std::uint64_t>(activationDelay * 1e9);
        return true;
    case Activation::quitOnActivate:
        workspace_.end(*this);
        return true;
    }
    return false;
}

bool FakeApplication::hide() {
    if (terminated_ || hiding == Hiding::refuse)
        return false;
    // Both cases claim success without telling the workspace, which hears only of real changes.
    if (hiding == Hiding::ignore || hidden_)
        return true;
    hidden_ = true;
    workspace_.didHide(*this);
    return true;
}

bool FakeApplication::unhide() {
    if (terminated_)
        return false;
    if (hidden_) {
        hidden_ = false;
        workspace_.didUnhide(*this);
    }
    return true;
}

bool FakeApplication::terminate() {
    if (terminated_)
        return false;
    ++quitRequests;
    // The result says that the request was delivered, not that the application ended: with
    // ignoresQuit set it stays, yet the answer is true.
    if (!ignoresQuit)
        workspace_.end(*this);
    return true;
}

bool FakeApplication::forceTerminate() {
    if (terminated_)
        return false;
    // Neither ignoresQuit nor quitRequests plays a part here.
    workspace_.end(*this);
    return true;
}

} // namespace PlatformFakes
