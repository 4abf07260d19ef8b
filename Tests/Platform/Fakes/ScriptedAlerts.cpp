/*
 * Answers alerts without showing anything: tests queue button indices, each run records its
 * options and takes the oldest index, and one mutex guards both lists. With 2 and 1 queued, three
 * runs answer 2, 1 and 0.
 */
#include "Platform/Fakes/ScriptedAlerts.h"

namespace PlatformFakes {

void ScriptedAlerts::answer(int button) {
    std::lock_guard lock(mutex_);
    answers_.push_back(button);
}

std::vector<Platform::AlertOptions> ScriptedAlerts::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

QCoro::Task<int> ScriptedAlerts::run(Platform::AlertOptions options,
                                     std::shared_ptr<Platform::CancelToken> dismissal) {
    (void)dismissal; // answered at once: nothing is left to close
    int answer = 0;
    {
        // Recording and taking share one lock, so concurrent runs are recorded in the order they
        // take their answers.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(options));
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    co_return answer;
}

} // namespace PlatformFakes
