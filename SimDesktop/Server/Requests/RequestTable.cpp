/*
 * Keeps the registered requests by op, so an arriving message finds its handler and area.
 */
#include "SimDesktop/Server/Requests/RequestTable.h"

#include <stdexcept>

namespace SimDesktop {

void RequestTable::add(const std::string &area, std::vector<Request> requests) {
    for (auto &request : requests) {
        const Op op = request.op;
        // The name comes from the stored entry, as request may already be moved from.
        if (!requests_.emplace(op, std::move(request)).second)
            throw std::logic_error("request registered twice: " + requests_.at(op).name);
        areas_[op] = area;
    }
}

const Request *RequestTable::find(Op op) const {
    auto it = requests_.find(op);
    return it == requests_.end() ? nullptr : &it->second;
}

} // namespace SimDesktop
