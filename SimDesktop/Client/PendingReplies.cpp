/*
 * Matches replies to requests through one id-keyed map, guarded by one mutex and watched by
 * blocked callers and the expiry thread through one condition variable. Either form of `expect`
 * registers a request, and whoever takes its entry out of the map (a reply, a time-out, a drop or
 * a lost connection) settles its outcome, so later events find nothing. Completions are called
 * with the mutex released.
 */
#include "SimDesktop/Client/PendingReplies.h"

#include <vector>

namespace SimDesktop {

// Shared, because a blocked caller still reads its entry after `complete` or `failAll` has taken
// it out of the map.
struct PendingReplies::Pending {
    bool done = false;
    nlohmann::json result;
    std::optional<ClientError> error;
    Completion completion; // asynchronous when set
    std::chrono::steady_clock::time_point deadline;
};

PendingReplies::PendingReplies() : expiry_([this] { expire(); }) {}

PendingReplies::~PendingReplies() {
    stop();
}

void PendingReplies::stop() {
    {
        // Under the lock, so the expiry thread cannot miss it between its check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Not joinable once an earlier call has joined it, as when the destructor follows an explicit
    // stop. A completion run by the expiry thread must not call this, since a thread cannot join
    // itself.
    if (expiry_.joinable())
        expiry_.join();
}

void PendingReplies::expire() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Asleep until the nearest deadline of an asynchronous request: an idle client (a tap's
        // process, a program at rest) never wakes for nothing.
        std::optional<std::chrono::steady_clock::time_point> next;
        // Entries without a completion are passed over: their callers time themselves out in
        // `waitFor`.
        for (const auto &[id, p] : pending_)
            if (p->completion && (!next || p->deadline < *next))
                next = p->deadline;
        if (next)
            changed_.wait_until(lock, *next);
        else
            changed_.wait(lock);
        const auto now = std::chrono::steady_clock::now();
        // Collected first and told after the unlock, because a completion may register a new
        // request, which takes this same mutex.
        std::vector<std::shared_ptr<Pending>> expired;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second->completion && it->second->deadline <= now) {
                expired.push_back(it->second);
                it = pending_.erase(it);
            } else
                ++it;
        }
        lock.unlock();
        for (auto &p : expired)
            p->completion(
                {}, ClientError(ClientError::Kind::Timeout, "the desktop server did not answer in time"));
        lock.lock();
    }
}

std::uint32_t PendingReplies::newId() {
    std::lock_guard lock(mutex_);
    // After 4294967295 the counter wraps to 0, and the next id handed out is 1.
    if (nextId_ == 0)
        ++nextId_;
    return nextId_++;
}

std::shared_ptr<PendingReplies::Pending> PendingReplies::expect(std::uint32_t id) {
    auto p = std::make_shared<Pending>();
    std::lock_guard lock(mutex_);
    // Must happen before the request is sent: a reply that finds no entry is discarded by
    // `complete`.
    pending_[id] = p;
    return p;
}

void PendingReplies::expect(std::uint32_t id, Completion completion,
                            std::chrono::steady_clock::time_point deadline) {
    auto p = std::make_shared<Pending>();
    p->completion = std::move(completion);
    p->deadline = deadline;
    {
        std::lock_guard lock(mutex_);
        pending_[id] = std::move(p);
    }
    changed_.notify_all(); // the expiry thread learns the new deadline
}

PendingReplies::Completion PendingReplies::drop(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(id);
    if (found == pending_.end())
        return nullptr;
    Completion completion = std::move(found->second->completion);
    pending_.erase(found);
    return completion;
}

nlohmann::json PendingReplies::waitFor(std::uint32_t id, const std::shared_ptr<Pending> &p,
                                       std::chrono::milliseconds deadline, const char *what) {
    std::unique_lock lock(mutex_);
    // Each notification wakes every waiter, whichever request it was for, so the caller checks its
    // own `done`.
    if (!changed_.wait_for(lock, deadline, [&] { return p->done; })) {
        // A reply that comes later then finds no entry and is ignored.
        pending_.erase(id);
        throw ClientError(ClientError::Kind::Timeout,
                          std::string("the desktop server did not answer ") + what + " in time");
    }
    if (p->error)
        throw *p->error;
    return std::move(p->result);
}

void PendingReplies::complete(std::uint32_t id, const Fill &fill) {
    std::shared_ptr<Pending> p;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end())
            return; // its caller gave up
        p = it->second;
        pending_.erase(it);
        // Runs under the mutex, so `fill` must not call back into this table. The result is in
        // place before `done` lets the waiting caller read it.
        fill(p->result, p->error);
        p->done = true;
    }
    if (p->completion)
        p->completion(std::move(p->result), p->error);
    else
        changed_.notify_all();
}

void PendingReplies::failAll(const std::string &why) {
    std::map<std::uint32_t, std::shared_ptr<Pending>> failed;
    {
        std::lock_guard lock(mutex_);
        // Empties the table in one step; a request registered after this is not failed by this
        // call.
        failed.swap(pending_);
        for (auto &[id, p] : failed) {
            p->done = true;
            p->error = ClientError(ClientError::Kind::Disconnected, why);
        }
    }
    changed_.notify_all();
    for (auto &[id, p] : failed)
        if (p->completion)
            p->completion({}, p->error);
}

} // namespace SimDesktop
