#include "SimDesktop/Server/Model/PanelScript.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Server/Arguments/CommandArguments.h"
#include "SimDesktop/Server/Loop/Connections.h"

#include <stdexcept>

namespace SimDesktop {

namespace {

using namespace CommandArguments;

const char *const panelUsage = "panel mode scripted|interactive | panel answer open <path>…|--cancel | "
                               "panel answer save <path>|--cancel | panel answer alert <button> | panel log";

// Answers are the session's own absolute paths; nothing that could climb out of the root.
const std::string &sessionPath(const std::string &path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        throw std::invalid_argument("a panel answer is an absolute path: " + path);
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
        log_[p.entry]["answer"] = ready.front();
        connections_.reply(*c, p.id, ready.front());
        ready.pop_front();
    }
}

std::optional<nlohmann::json> PanelScript::control(const Args &argv) {
    if (argv.empty() || argv[0] != "panel")
        return std::nullopt;
    const nlohmann::json ok = {{"ok", true}};
    const std::string &sub = at(argv, 1, panelUsage);
    if (sub == "log")
        return log_;
    if (sub == "mode") {
        const std::string &mode = at(argv, 2, panelUsage);
        if (mode != "scripted" && mode != "interactive")
            usage(panelUsage);
        scripted_ = mode == "scripted";
        return ok;
    }
    if (sub != "answer")
        usage(panelUsage);
    const std::string &kind = at(argv, 2, panelUsage);
    const bool cancel = hasFlag(argv, "--cancel");
    if (kind == "open") {
        if (cancel) {
            queue(kind, {{"cancelled", true}});
            return ok;
        }
        nlohmann::json paths = nlohmann::json::array();
        for (std::size_t i = 3; i < argv.size(); ++i)
            paths.push_back(sessionPath(argv[i]));
        if (paths.empty())
            usage(panelUsage);
        queue(kind, {{"paths", paths}});
        return ok;
    }
    if (kind == "save") {
        queue(kind, cancel ? nlohmann::json{{"cancelled", true}}
                           : nlohmann::json{{"path", sessionPath(at(argv, 3, panelUsage))}});
        return ok;
    }
    if (kind == "alert") {
        const auto button = integer(at(argv, 3, panelUsage), "the button index", 0, Int32Max);
        queue(kind, {{"button", button}});
        return ok;
    }
    usage(panelUsage);
}

} // namespace SimDesktop
