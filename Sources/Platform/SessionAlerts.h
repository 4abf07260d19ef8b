#pragma once

#include "Platform/Alerts.h"

#include <memory>

namespace Platform {

// Alerts of the session, recorded by the desktop: scripted sessions answer from their harness's
// queue, interactive ones show the alert through the interactive alerts the UI layer installed.
class SessionAlerts : public Alerts {
public:
    static void setInteractive(std::shared_ptr<Alerts> interactive);

    QCoro::Task<int> run(AlertOptions options) override;
};

} // namespace Platform
