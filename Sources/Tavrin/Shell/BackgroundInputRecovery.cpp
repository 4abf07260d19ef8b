#include "Tavrin/Shell/BackgroundInputRecovery.h"

#include "Platform/WholeSecondTicks.h"

#include <QPointer>

namespace Tavrin {

BackgroundInputRecovery::BackgroundInputRecovery(Platform::Workspace &workspace,
                                                 Platform::Activities &activities,
                                                 std::function<void(bool)> refresh, QObject *parent)
    : QObject(parent), workspace_(workspace), activities_(activities), refresh_(std::move(refresh)) {}

BackgroundInputRecovery::~BackgroundInputRecovery() {
    stop();
}

void BackgroundInputRecovery::start(std::chrono::milliseconds interval) {
    if (timer_)
        return;
    // Qt has no per-timer tolerance; a coarse timer may fire up to 5 % late, inside the allowed
    // lateness of a tenth of the interval (at most 0.3 s). On whole seconds, like the keyboard's
    // health check, the two periodic checks share their wake-ups.
    timer_ = new QTimer(this);
    Platform::startOnWholeSeconds(*timer_, interval);
    connect(timer_, &QTimer::timeout, this, [this] { refresh_(false); });
    QPointer<BackgroundInputRecovery> self(this);
    for (const auto notification :
         {Platform::WorkspaceNotification::didWake, Platform::WorkspaceNotification::sessionDidBecomeActive})
        observers_.push_back(workspace_.observe(notification, [self](const Platform::ApplicationRef &) {
            if (self)
                self->refresh_(true);
        }));
}

void BackgroundInputRecovery::updateActivity(bool enabled) {
    if (enabled && !activity_)
        activity_ = activities_.begin(activityOptions, activityReason);
    else if (!enabled && activity_)
        activities_.end(*std::exchange(activity_, std::nullopt));
}

void BackgroundInputRecovery::stop() {
    delete timer_;
    timer_ = nullptr;
    observers_.clear();
    updateActivity(false);
}

} // namespace Tavrin
