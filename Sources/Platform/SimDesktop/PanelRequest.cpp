/*
 * Sends one panel request when the coroutine suspends and hands its answer back when it resumes. A
 * reported error and an exception while sending both go to stderr and resume the coroutine with no
 * answer, so awaiting code tests one optional and needs no handler for either.
 */
#include "Platform/SimDesktop/PanelRequest.h"

#include "SimDesktop/Client/PanelsClient.h"

#include <chrono>
#include <cstdio>

namespace Platform::Simulated {

namespace {

// A person may take their time; a harness answers within its test.
constexpr std::chrono::hours AnswerDeadline{1};

} // namespace

PanelRequest::PanelRequest(SimDesktop::PanelsClient &panels, std::string kind, nlohmann::json options)
    : panels_(panels), kind_(std::move(kind)), options_(std::move(options)) {}

void PanelRequest::await_suspend(std::coroutine_handle<> handle) {
    // Made before the request goes out, because the answer may come on another thread before
    // panel() returns; the callback keeps its own copy.
    auto finish = resumption_.completion(handle);
    try {
        panels_.panel(
            kind_, options_,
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
    return resumption_.take();
}

} // namespace Platform::Simulated
