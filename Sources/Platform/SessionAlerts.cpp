/*
 * Sends an alert out as a PanelRequest and turns the reply into a button index. A reply flagged
 * interactive passes the alert on to the installed Alerts; otherwise the reply's own button
 * counts. With no usable reply, or nothing installed to show the alert, the result is 0.
 */
#include "Platform/SessionAlerts.h"

#include "Platform/PanelRequest.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex interactiveMutex;
std::shared_ptr<Alerts> interactiveAlerts;

std::shared_ptr<Alerts> interactive() {
    // The caller gets its own shared_ptr, which keeps the alerts alive across the co_await even if
    // setInteractive replaces them meanwhile.
    std::lock_guard lock(interactiveMutex);
    return interactiveAlerts;
}

} // namespace

void SessionAlerts::setInteractive(std::shared_ptr<Alerts> alerts) {
    std::lock_guard lock(interactiveMutex);
    interactiveAlerts = std::move(alerts);
}

QCoro::Task<int> SessionAlerts::run(AlertOptions options) {
    const auto answer = co_await PanelRequest("alert", options.toJson());
    if (answer && answer->is_object() && answer->value("interactive", false)) {
        if (auto alerts = interactive())
            co_return co_await alerts->run(std::move(options));
        co_return 0;
    }
    if (!answer || !answer->is_object() || !answer->contains("button") || !(*answer)["button"].is_number_integer())
        co_return 0;
    // An answer naming no button of this alert is the default button's.
    const int button = (*answer)["button"].get<int>();
    // An alert without buttons counts as having one. With two buttons, 0 and 1 pass and 2 becomes
    // 0.
    const int count = std::max<int>(1, int(options.buttons.size()));
    co_return button >= 0 && button < count ? button : 0;
}

} // namespace Platform
