#pragma once

#include "SimDesktop/Client/ClientError.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace SimDesktop {

// The requests of one connection that wait for their replies, matched by id. A caller waits for
// its own reply; an asynchronous request's completion runs on the thread that brings its reply
// (the connection's reader) or, past its deadline, on this table's own expiry thread, told that
// the desktop did not answer in time. Any thread may use it.
class PendingReplies {
public:
    using Completion = std::function<void(nlohmann::json result, std::optional<ClientError> error)>;
    // Fills in the reply to one request: its result, or its error.
    using Fill = std::function<void(nlohmann::json &result, std::optional<ClientError> &error)>;

    PendingReplies();
    ~PendingReplies();
    PendingReplies(const PendingReplies &) = delete;
    PendingReplies &operator=(const PendingReplies &) = delete;

    // Ends the expiry thread; what still waits is failed by `failAll`.
    void stop();

    // A request id not used before on this connection (never 0, which no reply names).
    std::uint32_t newId();
    // A reply one caller waits for (`waitFor`).
    struct Pending;
    // The caller of request `id` will wait for its reply with `waitFor`.
    std::shared_ptr<Pending> expect(std::uint32_t id);
    // Request `id` is answered to `completion`, at the latest at `deadline`.
    void expect(std::uint32_t id, Completion completion, std::chrono::steady_clock::time_point deadline);
    // Request `id` was never sent: what it would have told is handed back (nothing for a caller
    // that waits, or when it was answered or failed already), and nothing else tells it.
    Completion drop(std::uint32_t id);
    // The reply to request `id`, waited for at most `deadline`; throws its error, or a time-out
    // naming `what` (the request's operation).
    nlohmann::json waitFor(std::uint32_t id, const std::shared_ptr<Pending> &reply,
                           std::chrono::milliseconds deadline, const char *what);

    // The reply to request `id`, which `fill` writes, goes to its caller; nothing when no one waits.
    void complete(std::uint32_t id, const Fill &fill);
    // Every request still waiting fails with `why` (the connection was lost or closed).
    void failAll(const std::string &why);

private:
    void expire();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
    std::uint32_t nextId_ = 1;
    bool stopping_ = false;
    std::thread expiry_; // last: it starts once the rest is made
};

} // namespace SimDesktop
