#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>

namespace SimDesktop {

class Loop;
class Connections;

// Accessibility calls that only the owning application can answer (its controls, and the
// confirmation of a call on its application or window element), sent to it as `AXRequest` and
// matched to its `AXAnswer`. The server never waits: each request has a timer at
// the caller's messaging time-out that answers −25204, after which a late answer is dropped. The
// owner gets a deadline a little before that time-out and drops a request it reaches later, so a
// press whose caller was told it failed does not happen.
class AXForwarding {
public:
    // The reply the caller gets: {error, value?} or {error, values}.
    using Answered = std::function<void(const nlohmann::json &reply)>;

    AXForwarding(Loop &loop, Connections &connections) : loop_(loop), connections_(connections) {}

    // `request` holds {window, node, call, name?, names?, value?}; `timeout` is in seconds.
    void send(Connection &owner, nlohmann::json request, double timeout, Answered answered);
    // The owner's `AXAnswer`; an answer from any other connection, or too late, is dropped.
    void answer(const Connection &c, const nlohmann::json &args);
    // The owner's connection closed: its pending calls fail at once.
    void ownerGone(std::uint64_t token);

private:
    struct Pending {
        std::uint64_t owner = 0;
        std::uint64_t timer = 0;
        Answered answered;
    };
    void finish(std::uint64_t requestId, const nlohmann::json &reply);

    Loop &loop_;
    Connections &connections_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextId_ = 1;
};

} // namespace SimDesktop
