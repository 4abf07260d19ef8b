#pragma once

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace SimDesktop {

// One value request of the wire protocol: its op, its name and arguments as the log and docs show
// them, whether it only reads state, and its handler (which decodes the arguments into their typed
// message and answers, or throws).
struct Request {
    using Handler = std::function<void(Connection &, std::uint32_t id, const nlohmann::json &args)>;

    Op op;
    std::string name;
    std::string arguments;
    bool readOnly = false;
    Handler run;
};

// The value requests by area; an op is handled by exactly one entry.
class RequestTable {
public:
    // Throws std::logic_error when an op is registered twice.
    void add(const std::string &area, std::vector<Request> requests);
    const Request *find(Op op) const;
    // Area of each op, for the session log.
    const std::string &areaOf(Op op) const { return areas_.at(op); }

private:
    std::map<Op, Request> requests_;
    std::map<Op, std::string> areas_;
};

} // namespace SimDesktop
