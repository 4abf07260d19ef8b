#pragma once

#include "Platform/Alerts.h"

#include <deque>
#include <mutex>

namespace PlatformFakes {

// Alerts answered from a script, for unit tests: each alert is recorded and takes the next
// queued button index; with none queued it answers its default button (0).
class ScriptedAlerts : public Platform::Alerts {
public:
    void answer(int button);
    std::vector<Platform::AlertOptions> requests() const;

    QCoro::Task<int> run(Platform::AlertOptions options,
                         std::shared_ptr<Platform::CancelToken> dismissal = nullptr) override;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Platform::AlertOptions> requests_;
};

} // namespace PlatformFakes
