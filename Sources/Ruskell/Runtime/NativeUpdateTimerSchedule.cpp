/*
 * Runs scheduled work on Qt timers, one timer in each handle, so the calling thread needs a
 * running Qt event loop.
 */
#include "Ruskell/Runtime/NativeUpdateTimerSchedule.h"

#include <QTimer>

namespace Ruskell {
namespace {

// The timer is a member, so destroying the handle stops it and drops the work with whatever that
// captured.
class TimerHandle : public NativeUpdateSchedule::Handle {
public:
    TimerHandle(std::chrono::milliseconds delay, bool repeating, std::function<void()> work) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(!repeating);
        QObject::connect(&timer_, &QTimer::timeout, std::move(work));
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<NativeUpdateSchedule::Handle>
NativeUpdateTimerSchedule::schedule(std::chrono::milliseconds delay, bool repeating,
                                    std::function<void()> work) {
    return std::make_unique<TimerHandle>(delay, repeating, std::move(work));
}

} // namespace Ruskell
