#pragma once

#include "Ruskell/Runtime/NativeUpdateSchedule.h"

namespace Ruskell {

// The program's schedule: precise Qt timers on the calling (main) thread.
class NativeUpdateTimerSchedule : public NativeUpdateSchedule {
public:
    std::unique_ptr<Handle> schedule(std::chrono::milliseconds delay, bool repeating,
                                     std::function<void()> work) override;
};

} // namespace Ruskell
