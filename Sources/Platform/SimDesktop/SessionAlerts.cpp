#include "Platform/SimDesktop/SessionAlerts.h"

#include "Platform/SimDesktop/PanelOptionsJson.h"
#include "Platform/SimDesktop/PanelRequest.h"

#include <algorithm>
#include <cstdio>

namespace Platform::Simulated {

namespace {

InteractiveFallback<Alerts> interactiveAlerts;

} // namespace

void SessionAlerts::setInteractive(std::shared_ptr<Alerts> alerts) {
    interactiveAlerts.set(std::move(alerts));
}

// A scripted session's harness answers in its own time; an alert it was asked for and that is
// dismissed meanwhile is answered unanswered here, and the harness's later answer is dropped.
QCoro::Task<int> SessionAlerts::run(AlertOptions options, std::shared_ptr<CancelToken> dismissal) {
    const auto answer = co_await PanelRequest(panels_, "alert", PanelOptionsJson::encode(options));
    if (PanelRequest::handedBack(answer)) {
        if (auto alerts = interactiveAlerts.get())
            co_return co_await alerts->run(std::move(options), std::move(dismissal));
        co_return notShown;
    }
    if (dismissal && dismissal->isCancelled())
        co_return notShown;
    if (!answer || !answer->is_object() || !answer->contains("button") ||
        !(*answer)["button"].is_number_integer()) {
        std::fprintf(stderr, "alert not shown: %s\n", options.message.c_str());
        co_return notShown;
    }
    // An answer naming no button of this alert chose none of them.
    const int button = (*answer)["button"].get<int>();
    const int count = std::max<int>(1, int(options.buttons.size()));
    co_return button >= 0 && button < count ? button : notShown;
}

} // namespace Platform::Simulated
