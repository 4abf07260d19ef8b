#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>

namespace Tavrin {

// A step of a check that runs on a thread of its own while the awaiting task stays suspended, so
// the main thread keeps serving the taps that the step's posted events reach. The task resumes on
// its own thread's event queue with the step's failure, if any. The step's pauses are `sleep`, which
// a dropped task interrupts: the thread is stopped and joined with it, so no thread outlives it.
class BackgroundStep {
public:
    using Work = std::function<void(std::stop_token)>;

    // Rethrows the step's failure. `work` is copied before the task first suspends.
    static QCoro::Task<> run(const Work &work);

    // Blocks the step's own thread for `seconds`; throws `Base::Cancellation` once a stop is asked.
    static void sleep(const std::stop_token &stop, double seconds);
};

} // namespace Tavrin
