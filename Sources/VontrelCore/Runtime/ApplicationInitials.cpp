/*
 * Works out initials in batches on a worker and collects them in a map that both threads reach
 * through one shared object. entry first takes an initial that needs no rules, then a finished
 * one. Failing both, it calls prepare and returns a pending entry, which the caller can exchange
 * once knows turns true.
 */
#include "VontrelCore/Runtime/ApplicationInitials.h"

#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace VontrelCore {

// What the work shares with the main thread; it outlives the owner while work is in flight.
struct ApplicationInitials::Finished {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> initials;
    std::atomic<bool> abandoned = false;

    std::optional<std::string> find(const std::string &name) {
        std::lock_guard lock(mutex);
        const auto it = initials.find(name);
        return it == initials.end() ? std::nullopt : std::optional(it->second);
    }
};

ApplicationInitials::ApplicationInitials(Worker worker)
    : worker_(std::move(worker)), finished_(std::make_shared<Finished>()) {
    if (!worker_)
        worker_ = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}

ApplicationInitials::~ApplicationInitials() {
    finished_->abandoned = true;
}

void ApplicationInitials::prepare(const std::vector<std::string> &names) {
    std::vector<std::string> batch;
    // The insert is tried second, so only names that need rules are recorded. Such a name given
    // twice, in one call or in two, is queued once.
    for (const auto &name : names)
        if (!AppEntry::initialWithoutRules(name) && asked_.insert(name).second)
            batch.push_back(name);
    if (batch.empty())
        return;
    // The work holds its own reference to the finished map and never touches the owner, which may
    // be destroyed first.
    worker_([finished = finished_, batch = std::move(batch)] {
        for (const auto &name : batch) {
            if (finished->abandoned)
                return;
            std::string initial = AppEntry::initialOf(name);
            std::lock_guard lock(finished->mutex);
            finished->initials.emplace(name, std::move(initial));
        }
    });
}

AppEntry ApplicationInitials::entry(std::int32_t id, const std::string &name) {
    if (auto initial = AppEntry::initialWithoutRules(name))
        return AppEntry(id, name, std::move(*initial));
    if (auto initial = finished_->find(name))
        return AppEntry(id, name, std::move(*initial));
    prepare({name});
    return AppEntry::pending(id, name);
}

bool ApplicationInitials::knows(const std::string &name) const {
    return AppEntry::initialWithoutRules(name) || finished_->find(name);
}

} // namespace VontrelCore
