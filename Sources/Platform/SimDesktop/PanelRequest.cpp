#include "Platform/SimDesktop/PanelRequest.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

#include <chrono>
#include <cstdio>

namespace Platform::Simulated {

namespace {

// A person may take their time; a harness answers within its test.
constexpr std::chrono::hours AnswerDeadline{1};

} // namespace

PanelRequest::PanelRequest(DesktopClient &desktop, std::string kind, nlohmann::json options)
    : desktop_(desktop), kind_(std::move(kind)), options_(std::move(options)) {}

void PanelRequest::await_suspend(std::coroutine_handle<> handle) {
    auto finish = resumption_.completion(handle);
    try {
        desktop_.client().panel(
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
