/*
 * Keeps the declared activities in a map under increasing tokens, each with the pid that began it,
 * so that one can be ended by token or all of a process at once.
 */
#include "SimDesktop/Server/System/ProcessActivities.h"

namespace SimDesktop {

std::uint64_t ProcessActivities::begin(pid_t pid, std::uint64_t options, std::string reason) {
    const std::uint64_t token = next_++;
    activities_[token] = {pid, options, std::move(reason)};
    return token;
}

void ProcessActivities::end(pid_t pid, std::uint64_t token) {
    // An unknown token, or one of another process, is ignored without an error.
    auto it = activities_.find(token);
    if (it != activities_.end() && it->second.pid == pid)
        activities_.erase(it);
}

void ProcessActivities::endAllOf(pid_t pid) {
    for (auto it = activities_.begin(); it != activities_.end();)
        it = it->second.pid == pid ? activities_.erase(it) : std::next(it);
}

nlohmann::json ProcessActivities::list() const {
    // An explicit array, so that no activities give [] and not null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto &[token, a] : activities_)
        out.push_back({{"token", token}, {"pid", a.pid}, {"options", a.options}, {"reason", a.reason}});
    return out;
}

} // namespace SimDesktop
