#pragma once

#include "Platform/Activities.h"
#include "Platform/Subscription.h"
#include "Platform/Workspace.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace Tavrin {

// Keeps the input taps alive while the program sits in the background: a periodic re-check, a
// rebuild after the machine wakes or the user session becomes active again, and a process activity
// held while input processing is on. What a check or a rebuild means is the owner's callback.
//
// Main thread only: the timer and the workspace observers deliver there.
class BackgroundInputRecovery : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint64_t activityOptions = 0x00EFFFFF;
    static constexpr const char *activityReason = "Tavrin background input processing";

    // `refresh(false)` re-checks every tap; `refresh(true)` rebuilds them and tests the Caps Lock
    // remap again.
    BackgroundInputRecovery(Platform::Workspace &workspace, Platform::Activities &activities,
                            std::function<void(bool rebuild)> refresh, QObject *parent = nullptr);
    ~BackgroundInputRecovery() override;

    // Does nothing while started.
    void start(std::chrono::milliseconds interval);
    void updateActivity(bool enabled);
    void stop();

    bool isStarted() const { return timer_ != nullptr; }
    bool holdsActivity() const { return activity_.has_value(); }

private:
    Platform::Workspace &workspace_;
    Platform::Activities &activities_;
    std::function<void(bool)> refresh_;
    QTimer *timer_ = nullptr;
    std::vector<Platform::Subscription> observers_;
    std::optional<Platform::Activities::Token> activity_;
};

} // namespace Tavrin
