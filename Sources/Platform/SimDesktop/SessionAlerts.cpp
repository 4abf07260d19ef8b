#include "Platform/SimDesktop/SessionAlerts.h"

#include "Platform/SimDesktop/PanelRequest.h"

#include <algorithm>

namespace Platform::Simulated {

namespace {

InteractiveFallback<Alerts> interactive;

} // namespace

void SessionAlerts::setInteractive(std::shared_ptr<Alerts> alerts) {
    interactive.set(std::move(alerts));
}

QCoro::Task<int> SessionAlerts::run(AlertOptions options) {
    const auto answer = co_await PanelRequest(desktop_, "alert", options.toJson());
    if (PanelRequest::handedBack(answer)) {
        if (auto alerts = interactive.get())
            co_return co_await alerts->run(std::move(options));
        co_return 0;
    }
    if (!answer || !answer->is_object() || !answer->contains("button") ||
        !(*answer)["button"].is_number_integer())
        co_return 0;
    // An answer naming no button of this alert is the default button's.
    const int button = (*answer)["button"].get<int>();
    const int count = std::max<int>(1, int(options.buttons.size()));
    co_return button >= 0 && button < count ? button : 0;
}

} // namespace Platform::Simulated
