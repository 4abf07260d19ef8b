#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Loop;
class Connections;
class Apps;
class Router;

// Drags of files into the session from outside any application (the harness, the viewer): the
// pointer follows the path, each point goes to the owner of the window under it as an enter, a
// move or — when the pointer leaves that window — a leave, and the drag ends with a drop or a
// cancel (a leave). The owners answer every step; the command answers once all have, or fails
// when one does not answer in time. The server never waits on an owner meanwhile.
class Drag {
public:
    Drag(Loop &loop, Connections &connections, Apps &apps, Router &router)
        : loop_(loop), connections_(connections), apps_(apps), router_(router) {}

    struct Request {
        std::vector<std::string> urls;      // file URLs of the session's own files
        std::vector<Point> path;            // where the pointer goes, in order
        std::optional<std::uint64_t> flags; // the modifier flags the owners see; the HID's when none
        bool cancel = false;                // ends with a leave instead of a drop
    };
    // A drag for the caller; the result, or empty when the answer to `requestId` follows the
    // owners' replies. Throws std::invalid_argument for a URL that could leave the session root.
    std::optional<nlohmann::json> start(Connection &c, std::uint32_t requestId, const Request &request);
    // An owner's reply (`Op::DragReply`); false for other requests.
    bool handle(Connection &c, Op op, const nlohmann::json &args);

    // How long the owners have to answer every step.
    static constexpr int ReplyTimeoutMs = 2000;

private:
    struct Step {
        std::string phase;
        std::uint32_t window = 0;
        pid_t owner = 0;
        Point location;
        bool answered = false;
        bool accepted = false;
        std::string action = "none";
    };
    struct Session {
        std::uint64_t id = 0;
        std::uint64_t requester = 0;
        std::uint32_t requestId = 0;
        bool cancelled = false;
        std::vector<Step> steps;
        std::uint64_t timer = 0;
    };

    void send(Step &step, std::size_t seq, const std::vector<std::string> &urls, std::uint64_t flags);
    void finishIfAnswered();
    nlohmann::json result(const Session &s) const;

    Loop &loop_;
    Connections &connections_;
    Apps &apps_;
    Router &router_;
    std::optional<Session> current_;
    std::uint64_t nextId_ = 1;
};

} // namespace SimDesktop
