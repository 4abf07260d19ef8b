#pragma once

#include "Platform/Alerts.h"
#include "Platform/Workspace.h"

#include <functional>

class QMessageBox;

namespace Platform::Simulated {

// Alerts a person answers: a message box opened without a nested loop and awaited.
class InteractiveAlerts : public Platform::Alerts {
public:
    // Web links in an alert's accessory text open through `links` (none: they open nothing).
    explicit InteractiveAlerts(Platform::Workspace *links = nullptr) : links_(links) {}

    QCoro::Task<int> run(Platform::AlertOptions options,
                         std::shared_ptr<Platform::CancelToken> dismissal = nullptr) override;

    // Called with each alert once it is shown (tests drive it like a person would).
    void setShownHandler(std::function<void(QMessageBox &)> handler) { shown_ = std::move(handler); }

private:
    std::function<void(QMessageBox &)> shown_;
    Platform::Workspace *links_;
};

} // namespace Platform::Simulated
