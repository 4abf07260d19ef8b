/*
 * Keeps a table of calls awaiting an owner's answer. A sent request gets an id and a timer, and
 * then an answer, the timer or the loss of the owner ends it through finish. Whichever comes first
 * removes the entry, so the later ones find nothing and the callback runs once.
 */
#include "SimDesktop/Server/Accessibility/AXForwarding.h"

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace SimDesktop {

namespace AX = WindowWire::AXResult;

void AXForwarding::send(Connection &owner, nlohmann::json request, double timeout, Answered answered) {
    const std::uint64_t id = nextId_++;
    const auto timeoutNs = static_cast<std::uint64_t>(std::ceil(timeout * 1e9));
    // The owner's deadline leaves room for its answer to travel back before the caller's time-out.
    const std::uint64_t margin = std::min<std::uint64_t>(timeoutNs / 4, 250'000'000);
    request["requestId"] = id;
    request["deadline"] = Event::now() + timeoutNs - margin;
    if (!frameFits(FrameHeaderSize + encodedValueSize(request))) {
        // A write whose value fills the caller's whole frame no longer fits once it is addressed to
        // the owner; the caller hears at once that it could not be carried.
        answered({{"error", AX::CannotComplete}});
        return;
    }
    Pending &p = pending_[id];
    p.owner = owner.token;
    p.answered = std::move(answered);
    p.timer =
        loop_.after(std::chrono::milliseconds(static_cast<long>(std::ceil(timeout * 1000))), [this, id] {
            finish(id, {{"error", AX::CannotComplete}});
        });
    connections_.sendValue(owner, Op::AXRequest, 0, request);
}

void AXForwarding::answer(const Connection &c, const nlohmann::json &args) {
    if (!args.contains("requestId") || !args["requestId"].is_number_unsigned())
        return;
    auto it = pending_.find(args["requestId"].get<std::uint64_t>());
    if (it == pending_.end() || it->second.owner != c.token)
        return;
    loop_.cancel(it->second.timer);
    // An answer without an integer error still ends the call, as CannotComplete. Otherwise only
    // the keys listed here are passed on, so nothing else the owner sent reaches the caller.
    nlohmann::json reply = {{"error", AX::CannotComplete}};
    if (args.contains("error") && args["error"].is_number_integer()) {
        reply["error"] = args["error"];
        for (const char *key : {"value", "values", "held", "size", "part"})
            if (args.contains(key))
                reply[key] = args[key];
    }
    finish(it->first, reply);
}

void AXForwarding::ownerGone(std::uint64_t token) {
    // The ids are collected first because finish erases from pending_, which would invalidate the
    // iterator of a loop over it.
    std::vector<std::uint64_t> gone;
    for (const auto &[id, p] : pending_)
        if (p.owner == token)
            gone.push_back(id);
    for (std::uint64_t id : gone) {
        loop_.cancel(pending_[id].timer);
        finish(id, {{"error", AX::InvalidElement}});
    }
}

void AXForwarding::finish(std::uint64_t requestId, const nlohmann::json &reply) {
    auto it = pending_.find(requestId);
    if (it == pending_.end())
        return;
    // The callback is moved out and its entry erased before it runs, so it may start or end other
    // requests without touching a live iterator.
    Answered answered = std::move(it->second.answered);
    pending_.erase(it);
    answered(reply);
}

} // namespace SimDesktop
