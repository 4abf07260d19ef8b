/*
 * Suspends a coroutine on a panel request and resumes it with the answer. Success and failure both
 * go through `finish`, which stores the result in the shared state and posts the resumption to the
 * awaiting thread.
 */
#include "Platform/PanelRequest.h"

#include "Platform/Desktop.h"
#include "Platform/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

#include <QObject>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace Platform {

namespace {

// A person may take their time; a harness answers within its test.
constexpr std::chrono::hours AnswerDeadline{1};

} // namespace

// Owned jointly with the pending callbacks, so a late answer still has somewhere to go after the
// request object is destroyed.
struct PanelRequest::Shared {
    std::mutex mutex;
    bool alive = true;
    std::optional<nlohmann::json> answer;
};

PanelRequest::PanelRequest(std::string kind, nlohmann::json options)
    : args_({{"kind", std::move(kind)}, {"options", std::move(options)}}), shared_(std::make_shared<Shared>()) {}

// Clearing `alive` keeps a late answer from resuming a coroutine whose frame may be gone.
PanelRequest::~PanelRequest() {
    if (!shared_)
        return; // moved from
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
}

void PanelRequest::await_suspend(std::coroutine_handle<> handle) {
    auto *context = new QObject; // on the awaiting thread; gone after the resumption
    auto shared = shared_;
    auto finish = [shared, handle, context](std::optional<nlohmann::json> answer) {
        {
            std::lock_guard lock(shared->mutex);
            shared->answer = std::move(answer);
        }
        // Queued even when `finish` is called directly from `await_suspend`, so the coroutine is
        // never resumed inside its own suspension.
        QMetaObject::invokeMethod(
            context,
            [shared, handle, context] {
                context->deleteLater();
                bool alive;
                {
                    // The lock ends before `resume`, because `await_resume` takes the same mutex.
                    std::lock_guard lock(shared->mutex);
                    alive = shared->alive;
                }
                if (alive)
                    handle.resume();
            },
            Qt::QueuedConnection);
    };
    // Only a `DesktopClient` has a connection to ask; with any other desktop the await yields no
    // answer.
    auto *desktop = dynamic_cast<DesktopClient *>(&Platform::desktop());
    if (!desktop) {
        finish(std::nullopt);
        return;
    }
    try {
        desktop->client().requestAsync(
            SimDesktop::Op::Panel, args_,
            [finish](nlohmann::json result, std::optional<SimDesktop::ClientError> error) {
                if (error) {
                    std::fprintf(stderr, "panel request failed: %s\n", error->what());
                    finish(std::nullopt);
                } else {
                    finish(std::move(result));
                }
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(AnswerDeadline));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "panel request failed: %s\n", e.what());
        finish(std::nullopt);
    }
}

std::optional<nlohmann::json> PanelRequest::await_resume() {
    std::lock_guard lock(shared_->mutex);
    return std::move(shared_->answer);
}

} // namespace Platform
