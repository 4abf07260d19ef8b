/*
 * Records an alert and takes its answer under one lock, so concurrent alerts get the queued
 * answers in the order in which they were recorded.
 */
#include "Platform/ScriptedAlerts.h"

namespace Platform {

void ScriptedAlerts::answer(int button) {
    std::lock_guard lock(mutex_);
    answers_.push_back(button);
}

std::vector<AlertOptions> ScriptedAlerts::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

QCoro::Task<int> ScriptedAlerts::run(AlertOptions options) {
    int answer = 0;
    {
        // The lock ends with this block, before the waiting coroutine resumes.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(options));
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    co_return answer;
}

} // namespace Platform
