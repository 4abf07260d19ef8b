/*
 * Pairs panel requests with scripted answers through two queues per kind, one of waiting requests
 * and one of ready answers. Both request and queue add to their own side and then call serve,
 * which matches the fronts until one side runs dry, so either may come first. While the session is
 * not scripted, a request is answered at once and does not enter a queue. A log entry is written
 * with a null answer and filled in when the request is settled.
 */
#include "SimDesktop/Server/Model/PanelScript.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Server/Loop/Connections.h"

#include <stdexcept>

namespace SimDesktop {

namespace {

// Answers are the session's own absolute paths; nothing that could climb out of the root.
const std::string &sessionPath(const std::string &path) {
    // A std::string can hold a NUL, but a C file call would stop there and use a shorter path than
    // the one checked.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        throw std::invalid_argument("a panel answer is an absolute path: " + path);
    // Compares whole components: "/a/../b" yields "a", then "..", and throws, while a name such as
    // "..b" passes.
    for (std::size_t start = 0; start != std::string::npos;) {
        const std::size_t end = path.find('/', start + 1);
        if (path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1) == "..")
            throw std::invalid_argument("a panel answer may not contain \"..\": " + path);
        start = end;
    }
    return path;
}

} // namespace

void PanelScript::request(Connection &c, std::uint32_t id, const nlohmann::json &args) {
    const std::string kind = args.at("kind").get<std::string>();
    if (kind != "open" && kind != "save" && kind != "alert")
        throw std::invalid_argument("kind must be open, save or alert");
    if (!args.contains("options") || !args["options"].is_object())
        throw std::invalid_argument("options must be an object");
    log_.push_back({{"kind", kind},
                    {"pid", c.pid},
                    {"options", args["options"]},
                    {"answer", nullptr},
                    {"time", Event::now() / 1e9}});
    if (!scripted_) {
        log_.back()["answer"] = "interactive";
        connections_.reply(c, id, {{"interactive", true}});
        return;
    }
    // The entry is remembered by index, since a reference could dangle when the growing log
    // reallocates.
    pending_[kind].push_back({c.token, id, log_.size() - 1});
    serve(kind);
}

void PanelScript::queue(const std::string &kind, nlohmann::json answer) {
    // Whoever queues answers scripts the session's panels from then on.
    scripted_ = true;
    answers_[kind].push_back(std::move(answer));
    serve(kind);
}

void PanelScript::serve(const std::string &kind) {
    auto &waiting = pending_[kind];
    auto &ready = answers_[kind];
    while (!waiting.empty() && !ready.empty()) {
        const Pending p = waiting.front();
        waiting.pop_front();
        Connection *c = connections_.connection(p.connection);
        if (!c) {
            log_[p.entry]["answer"] = "gone"; // the program went away; the answer waits for the next
            continue;
        }
        // The front answer is logged and sent before the pop, which destroys it.
        log_[p.entry]["answer"] = ready.front();
        connections_.reply(*c, p.id, ready.front());
        ready.pop_front();
    }
}

void PanelScript::answerOpen(const std::vector<std::string> &paths) {
    // All paths are checked before queue is called, so one bad path leaves both the answers and
    // the mode unchanged.
    nlohmann::json checked = nlohmann::json::array();
    for (const auto &path : paths)
        checked.push_back(sessionPath(path));
    queue("open", {{"paths", checked}});
}

void PanelScript::answerSave(const std::string &path) {
    queue("save", {{"path", sessionPath(path)}});
}

void PanelScript::answerAlert(std::int64_t button) {
    queue("alert", {{"button", button}});
}

void PanelScript::answerCancelled(const std::string &kind) {
    queue(kind, {{"cancelled", true}});
}

} // namespace SimDesktop
