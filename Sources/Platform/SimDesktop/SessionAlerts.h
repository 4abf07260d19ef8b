#pragma once

#include "Platform/Alerts.h"

#include <memory>

namespace SimDesktop {
class PanelsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Alerts of the session, recorded by the desktop: scripted sessions answer from their harness's
// queue, interactive ones show the alert through the interactive alerts the UI layer installed.
class SessionAlerts : public Alerts {
public:
    explicit SessionAlerts(SimDesktop::PanelsClient &panels) : panels_(panels) {}

    // The process's interactive alerts (its UI toolkit's), shared by every session desktop.
    static void setInteractive(std::shared_ptr<Alerts> interactive);

    QCoro::Task<int> run(AlertOptions options, std::shared_ptr<CancelToken> dismissal = nullptr) override;

private:
    SimDesktop::PanelsClient &panels_;
};

} // namespace Platform::Simulated
