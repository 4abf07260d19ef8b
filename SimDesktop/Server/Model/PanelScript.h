#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

class Connections;

// Open panels, save panels and alerts as the session sees them. Every request is recorded with
// its options and its answer. An interactive session (the default) hands the request back to the
// program, which shows its own dialog; a scripted one answers from the harness's queue, one answer
// per request in order, holding a request until an answer for its kind is queued.
class PanelScript {
public:
    explicit PanelScript(Connections &connections) : connections_(connections) {}

    // Op::Panel {kind: "open"|"save"|"alert", options}.
    void request(Connection &c, std::uint32_t id, const nlohmann::json &args);
    const nlohmann::json &log() const { return log_; }
    // Scripted: requests wait for queued answers; interactive: the program shows its own dialog.
    void setScripted(bool scripted) { scripted_ = scripted; }
    // The next answer of a kind ("open", "save", "alert"); queuing one makes the session scripted.
    // Paths are the session's own absolute paths (std::invalid_argument for any other).
    void answerOpen(const std::vector<std::string> &paths);
    void answerSave(const std::string &path);
    void answerAlert(std::int64_t button);
    void answerCancelled(const std::string &kind);

private:
    struct Pending {
        std::uint64_t connection = 0;
        std::uint32_t id = 0;
        std::size_t entry = 0; // in the log
    };
    void queue(const std::string &kind, nlohmann::json answer);
    void serve(const std::string &kind);

    Connections &connections_;
    bool scripted_ = false;
    std::map<std::string, std::deque<nlohmann::json>> answers_;
    std::map<std::string, std::deque<Pending>> pending_;
    nlohmann::json log_ = nlohmann::json::array();
};

} // namespace SimDesktop
