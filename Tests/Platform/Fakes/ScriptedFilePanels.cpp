/*
 * Stands in for open and save panels: tests fill two separate answer queues, and each choose call
 * logs its request in one shared list, then takes the oldest answer of its own kind under the same
 * lock. Because the list is shared, it keeps the order in which open and save requests came.
 */
#include "Platform/Fakes/ScriptedFilePanels.h"

namespace PlatformFakes {

void ScriptedFilePanels::answerOpen(std::optional<std::vector<std::string>> paths) {
    std::lock_guard lock(mutex_);
    opens_.push_back(std::move(paths));
}

void ScriptedFilePanels::answerSave(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    saves_.push_back(std::move(path));
}

std::vector<ScriptedFilePanels::Request> ScriptedFilePanels::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

QCoro::Task<std::optional<std::vector<std::string>>>
ScriptedFilePanels::chooseOpen(Platform::FilePanelOptions options) {
    std::optional<std::vector<std::string>> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({false, std::move(options)});
        // An empty queue leaves `answer` empty, the same result as a queued empty optional.
        if (!opens_.empty()) {
            answer = std::move(opens_.front());
            opens_.pop_front();
        }
    }
    co_return answer;
}

QCoro::Task<std::optional<Platform::SaveChoice>>
ScriptedFilePanels::chooseSave(Platform::FilePanelOptions options) {
    std::optional<Platform::SaveChoice> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({true, std::move(options)});
        if (!saves_.empty()) {
            // A queued cancellation holds no path; it leaves `answer` empty but is still popped,
            // so the next request gets the next answer.
            if (saves_.front())
                answer = Platform::SaveChoice{std::move(*saves_.front()), {}};
            saves_.pop_front();
        }
    }
    co_return answer;
}

} // namespace PlatformFakes
