/*
 * The work here is split between the main thread and a worker, joined by a shared `Request` that
 * both hold and that carries nothing but the cancelled flag. The worker reads the focused window,
 * the main window and the window list, turns the windows into candidates, lets
 * `WindowCandidate::restorationTarget` choose, then un-minimises and raises the choice.
 * Cancellation is polled between messages to the application and once more on the main thread
 * before the completion.
 */
#include "VontrelCore/Runtime/ApplicationWindowRestorer.h"

#include "VontrelCore/WindowCandidate.h"

#include <string>
#include <vector>

namespace VontrelCore {

namespace {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;

// A failed read and a value of another type both come back as null, which `same` later treats as
// no match.
AXElementRef windowAttribute(Platform::AXElement &element, const std::string &name) {
    AXValue value;
    if (element.copyAttribute(name, value) != AXError::success)
        return nullptr;
    const auto *window = std::get_if<AXElementRef>(&value);
    return window ? *window : nullptr;
}

// The windows the application lists, without its scroll areas (some applications list their
// desktop view as a window); none when the list cannot be read.
std::optional<std::vector<AXElementRef>> keptWindows(Platform::AXElement &application) {
    AXValue value;
    if (application.copyAttribute("AXWindows", value) != AXError::success)
        return std::nullopt;
    const auto *windows = std::get_if<std::vector<AXElementRef>>(&value);
    if (!windows)
        return std::nullopt;
    std::vector<AXElementRef> kept;
    for (const auto &window : *windows) {
        if (!window)
            continue;
        window->setMessagingTimeout(ApplicationWindowRestorer::messagingTimeout);
        AXValue role;
        const bool read = window->copyAttribute("AXRole", role) == AXError::success;
        const auto *text = std::get_if<std::string>(&role);
        // A window whose role cannot be read is kept; dropping it could empty the list and have a
        // running application reopened.
        if (!(read && text && *text == "AXScrollArea"))
            kept.push_back(window);
    }
    return kept;
}

// Null on either side is no match, so a focused or main window that could not be read marks no
// candidate.
bool same(const AXElementRef &a, const AXElementRef &b) {
    return a && b && a->isEqual(*b);
}

} // namespace

bool ApplicationWindowRestorer::Request::cancelled() const {
    std::lock_guard lock(lock_);
    return cancelled_;
}

void ApplicationWindowRestorer::Request::cancel() {
    std::lock_guard lock(lock_);
    cancelled_ = true;
}

ApplicationWindowRestorer::ApplicationWindowRestorer(Platform::Accessibility *accessibility)
    : accessibility_(accessibility), queue_(threadName) {}

ApplicationWindowRestorer::~ApplicationWindowRestorer() {
    // Work still queued then returns at its first check, and a completion already posted to the
    // main thread finds the flag set.
    cancel();
}

void ApplicationWindowRestorer::restoreIfNeeded(std::int32_t pid, std::function<void(Result)> completion) {
    cancel();
    auto request = std::make_shared<Request>();
    request_ = request;
    // The work captures no `this`: `restore` is static and the request is shared, so only the
    // object behind `accessibility_` has to outlive the queue.
    queue_.perform([accessibility = accessibility_, pid, request, completion = std::move(completion)] {
        const auto result = restore(accessibility, pid, *request);
        if (!result)
            return;
        // Only the main thread cancels, so the check there cannot go stale before the call; the
        // completion runs outside the lock, free to start the next request.
        Platform::RunLoop::performOnMain([request, completion, result = *result] {
            if (!request->cancelled())
                completion(result);
        });
    });
}

void ApplicationWindowRestorer::cancel() {
    if (request_)
        request_->cancel();
    // Dropping this reference leaves the request alive for queued work that still holds its own.
    request_.reset();
}

std::optional<ApplicationWindowRestorer::Result>
ApplicationWindowRestorer::restore(Platform::Accessibility *accessibility, std::int32_t pid,
                                   const Request &request) {
    if (request.cancelled())
        return std::nullopt;
    const auto application = accessibility ? accessibility->applicationElement(pid) : nullptr;
    if (!application)
        return Result::reopen;
    application->setMessagingTimeout(messagingTimeout);
    const auto focused = windowAttribute(*application, "AXFocusedWindow");
    const auto main = windowAttribute(*application, "AXMainWindow");
    const auto windows = keptWindows(*application);
    std::vector<WindowCandidate> candidates;
    // An unreadable list skips the loop, leaves no candidates and ends in `reopen` below.
    for (std::size_t i = 0; windows && i < windows->size(); ++i) {
        if (request.cancelled())
            return std::nullopt;
        const auto &window = (*windows)[i];
        window->setMessagingTimeout(messagingTimeout);
        AXValue minimized;
        // A window whose state cannot be read is left out, so ids may have gaps: with window 1 of
        // three unreadable, the candidates are 0 and 2.
        if (window->copyAttribute("AXMinimized", minimized) != AXError::success ||
            !std::holds_alternative<bool>(minimized))
            continue;
        const bool isMinimized = std::get<bool>(minimized);
        candidates.push_back({static_cast<int>(i), isMinimized, same(focused, window), same(main, window)});
        // One visible window already means there is nothing to restore, so the remaining windows
        // are not asked.
        if (!isMinimized)
            break;
    }
    // Last check before anything in the application is changed.
    if (request.cancelled())
        return std::nullopt;
    const auto target = WindowCandidate::restorationTarget(candidates);
    // Without a target, an unreadable or empty list means reopen; a visible window, or windows
    // whose states were all unreadable, means ready.
    if (!target)
        return !windows || windows->empty() ? Result::reopen : Result::ready;
    // The id is an index into `windows`, not into `candidates`, which may be shorter.
    const auto &window = (*windows)[static_cast<std::size_t>(*target)];
    if (window->setAttribute("AXMinimized", AXValue(false)) != AXError::success)
        return Result::failed;
    // A cancel arriving here leaves the window un-minimised but not raised. The outcome of the
    // raise does not affect the result.
    if (!request.cancelled())
        window->performAction("AXRaise");
    return Result::ready;
}

} // namespace VontrelCore
