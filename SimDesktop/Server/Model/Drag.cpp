/*
 * Runs one file drag at a time as a numbered list of steps sent to the owners of the windows along
 * a path. start works out the whole list first, then stores the session and sends every step
 * without waiting in between. Replies come back through handle, which marks steps by their number,
 * and the last missing one triggers the answer to the requester. A timer ends the session with a
 * failure if replies stay out. The session is cleared on each of these endings, which is what lets
 * the next drag begin.
 */
#include "SimDesktop/Server/Model/Drag.h"

#include "SimDesktop/Protocol/DragMessages.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Windows.h"
#include "SimDesktop/Server/System/FileURL.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace SimDesktop {

namespace {

// Only the session's own files can be dragged: a file URL of an absolute path that no "."/".."
// segment (escaped or not) can lead out of the session root once the platform resolves it.
void checkFileURL(const std::string &url) {
    const std::string path = FileURL::path(url);
    // Starts at 1 to skip the leading slash, then cuts at each following one. For "/a/../b" the
    // segments are "a" and "..", and the second throws.
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            throw std::invalid_argument("a relative segment in " + url);
        start = end + 1;
    }
}

} // namespace

std::optional<nlohmann::json> Drag::start(Connection &c, std::uint32_t requestId, const Request &request) {
    for (const auto &url : request.urls)
        checkFileURL(url);
    // Both this check and the URL check come before the pointer moves or an id is used, so a
    // refused request leaves no trace.
    if (current_)
        throw std::runtime_error("a drag is already in progress");
    const auto &[urls, path, flags, cancel] = request;

    Router &router = router_;
    Session s;
    s.id = nextId_++;
    s.requester = c.token;
    s.requestId = requestId;
    s.cancelled = cancel;
    std::uint32_t over = 0;
    pid_t owner = 0;
    auto step = [&](const char *phase, std::uint32_t window, pid_t pid) {
        s.steps.push_back({phase, window, pid, router.pointer()});
    };
    // Each point yields up to two steps, comparing the window now under the pointer with the
    // previous one. Points over windows 7, 7, 9 and none give enter 7, move 7, leave 7, enter 9,
    // leave 9.
    for (const Point &p : path) {
        router.setPointer(p);
        const WindowEntry *w = apps_.windowAt(router.pointer(), true);
        if (w && Windows::isDesktopElement(*w))
            w = nullptr; // the desktop picture and its icons take no drops here
        const std::uint32_t now = w ? w->id : 0;
        // The leave goes to the previous window's owner, so the two tracking variables may change
        // only after both steps are recorded.
        if (now != over && over)
            step(DragWire::Leave, over, owner);
        if (now)
            step(now != over ? DragWire::Enter : DragWire::Move, now, w->owner);
        over = now;
        owner = w ? w->owner : 0;
    }
    // A path that ends outside any window has already recorded its leave, so neither a drop nor a
    // second leave is added.
    if (over)
        step(cancel ? DragWire::Leave : DragWire::Drop, over, owner);

    // Flags given as 0 mean no modifiers and are kept; only absent flags fall back to the
    // router's.
    const std::uint64_t mask = flags ? *flags : router.hidFlags();
    // The session must be stored before sending, because send reads its id. The index passed along
    // is the number the owner has to return in its reply.
    current_ = std::move(s);
    for (std::size_t i = 0; i < current_->steps.size(); ++i)
        send(current_->steps[i], i, urls, mask);
    // When no step waits on an owner, the result is returned directly and no timer is set. This
    // includes an empty step list, for which all_of is true.
    if (std::all_of(current_->steps.begin(), current_->steps.end(),
                    [](const Step &st) { return st.answered; })) {
        nlohmann::json done = result(*current_);
        current_.reset();
        return done;
    }
    // The id is captured so that a timer firing after its drag has ended cannot fail a later one.
    const std::uint64_t id = current_->id;
    current_->timer = loop_.after(std::chrono::milliseconds(ReplyTimeoutMs), [this, id] {
        if (!current_ || current_->id != id)
            return;
        // The requester is looked up again by its token, as it may have disconnected meanwhile;
        // the session is cleared even then.
        if (Connection *requester = connections_.connection(current_->requester))
            connections_.fail(*requester, current_->requestId, ErrorCode::Failed,
                              "the application under the pointer did not answer the drag in time");
        current_.reset();
    });
    return std::nullopt;
}

// A step whose window has no owner to tell is answered at once as refused.
void Drag::send(Step &step, std::size_t seq, const std::vector<std::string> &urls, std::uint64_t flags) {
    Connection *owner = apps_.connectionOf(step.owner);
    if (!owner) {
        step.answered = true;
        return;
    }
    nlohmann::json notice = {{"name", DragWire::Notice},
                             {"dragId", current_->id},
                             {"seq", seq},
                             {"phase", step.phase},
                             {"windowId", step.window},
                             {"location", {step.location.x, step.location.y}},
                             {"flags", flags}};
    if (step.phase != DragWire::Leave)
        notice["urls"] = urls;
    connections_.sendValue(*owner, Op::Notice, 0, notice);
}

bool Drag::handle(Connection &c, Op op, const nlohmann::json &args) {
    if (op != Op::DragReply)
        return false;
    static const std::set<std::string> actions = {"copy", "link", "move"};
    try {
        if (!current_ || args.at("dragId").get<std::uint64_t>() != current_->id)
            return true; // late: that drag has ended
        const auto seq = args.at("seq").get<std::size_t>();
        // Only the owner of the step's window answers for it.
        if (seq >= current_->steps.size() || current_->steps[seq].owner != c.pid)
            return true;
        // Both values are read before the step is touched, so a reply with a missing or mistyped
        // field leaves the step unanswered.
        const bool accepted = args.at("accepted").get<bool>();
        const std::string action = args.value("action", std::string());
        Step &step = current_->steps[seq];
        step.answered = true;
        // Acceptance needs one of the three known actions: accepted with an absent or unknown
        // action is recorded as a refusal with "none".
        step.accepted = accepted && actions.count(action);
        step.action = step.accepted ? action : "none";
    } catch (const nlohmann::json::exception &) {
        return true; // a malformed reply counts as none; the time-out reports it
    }
    finishIfAnswered();
    return true;
}

// Needs a current session. Its timer is cancelled before the session holding the timer's id is
// cleared.
void Drag::finishIfAnswered() {
    for (const Step &st : current_->steps)
        if (!st.answered)
            return;
    loop_.cancel(current_->timer);
    if (Connection *requester = connections_.connection(current_->requester))
        connections_.reply(*requester, current_->requestId, result(*current_));
    current_.reset();
}

// What the harness asserts: the outcome of the drop (a cancel is never accepted), and every step.
nlohmann::json Drag::result(const Session &s) const {
    nlohmann::json steps = nlohmann::json::array();
    for (const Step &st : s.steps)
        steps.push_back({{"phase", st.phase},
                         {"window", st.window},
                         {"pid", st.owner},
                         {"location", {st.location.x, st.location.y}},
                         {"accepted", st.accepted},
                         {"action", st.action}});
    // Only the last step decides the outcome. When it is a leave, the summary reads not accepted,
    // "none", 0 and 0, whatever the earlier steps answered.
    const Step *last = s.steps.empty() ? nullptr : &s.steps.back();
    const bool dropped = !s.cancelled && last && last->phase == DragWire::Drop;
    return {{"accepted", dropped && last->accepted},
            {"action", dropped ? last->action : "none"},
            {"window", dropped ? last->window : 0},
            {"pid", dropped ? last->owner : 0},
            {"steps", steps}};
}

} // namespace SimDesktop
