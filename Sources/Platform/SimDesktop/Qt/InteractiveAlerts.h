#pragma once

#include "Platform/Alerts.h"

#include <functional>

class QMessageBox;

namespace Platform::Simulated {

// Alerts a person answers: a message box opened without a nested loop and awaited.
class InteractiveAlerts : public Platform::Alerts {
public:
    QCoro::Task<int> run(Platform::AlertOptions options) override;

    // Called with each alert once it is shown (tests drive it like a person would).
    void setShownHandler(std::function<void(QMessageBox &)> handler) { shown_ = std::move(handler); }

private:
    std::function<void(QMessageBox &)> shown_;
};

} // namespace Platform::Simulated
