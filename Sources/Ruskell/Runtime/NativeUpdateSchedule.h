#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Ruskell {

// Where the updater's checks are scheduled on the main thread: Qt timers in the program, a clock
// the test moves in tests. A scheduled call lives as long as its handle.
class NativeUpdateSchedule {
public:
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~NativeUpdateSchedule() = default;
    // Calls `work` once after `delay`, or every `delay` when `repeating`.
    virtual std::unique_ptr<Handle> schedule(std::chrono::milliseconds delay, bool repeating,
                                             std::function<void()> work) = 0;
};

} // namespace Ruskell
