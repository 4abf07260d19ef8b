#pragma once

#include "Platform/Alerts.h"

#include <deque>
#include <mutex>

namespace Platform {

// Alerts answered from a script, for unit tests: each alert is recorded and takes the next
// queued button index; with none queued it answers its default button (0).
class ScriptedAlerts : public Alerts {
public:
    void answer(int button);
    std::vector<AlertOptions> requests() const;

    QCoro::Task<int> run(AlertOptions options) override;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<AlertOptions> requests_;
};

} // namespace Platform
