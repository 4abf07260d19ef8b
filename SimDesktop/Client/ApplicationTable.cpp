/*
 * Keeps running-application records in two maps that change together under one mutex: `orderOf_`
 * leads from a pid to a sequence number, and `byOrder_` from that number to the record. `fill`
 * replaces the contents, `apply` edits single entries, and the readers return copies made under
 * the lock.
 */
#include "SimDesktop/Client/ApplicationTable.h"

namespace SimDesktop {

void ApplicationTable::fill(const std::vector<AppRecord> &records) {
    std::lock_guard lock(mutex_);
    byOrder_.clear();
    orderOf_.clear();
    for (const auto &record : records) {
        // The first record of a pid wins. Pids 40, 12, 40 into a new table give 40 number 0 and 12
        // number 1; the third is skipped and `next_` ends at 2.
        if (orderOf_.count(record.pid))
            continue;
        orderOf_[record.pid] = next_;
        byOrder_.emplace(next_++, record);
    }
    filled_ = true;
}

void ApplicationTable::forget() {
    std::lock_guard lock(mutex_);
    filled_ = false;
    byOrder_.clear();
    orderOf_.clear();
}

bool ApplicationTable::filled() const {
    std::lock_guard lock(mutex_);
    return filled_;
}

void ApplicationTable::apply(const std::string &notice, const AppRecord &record) {
    std::lock_guard lock(mutex_);
    const auto known = orderOf_.find(record.pid);
    if (notice == "didTerminateApplication") {
        if (known != orderOf_.end()) {
            byOrder_.erase(known->second);
            orderOf_.erase(known);
        }
        return;
    }
    // Replacing under the old number keeps the application's place in the list.
    if (known != orderOf_.end()) {
        byOrder_[known->second] = record;
        return;
    }
    // Only a launch brings an application in: news of one never heard of (its launch came before
    // this client joined, or its end already) waits for the list.
    if (notice != "didLaunchApplication")
        return;
    orderOf_[record.pid] = next_;
    byOrder_.emplace(next_++, record);
}

std::vector<AppRecord> ApplicationTable::all() const {
    std::lock_guard lock(mutex_);
    std::vector<AppRecord> out;
    out.reserve(byOrder_.size());
    for (const auto &[order, record] : byOrder_)
        out.push_back(record);
    return out;
}

std::optional<AppRecord> ApplicationTable::find(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    const auto known = orderOf_.find(pid);
    if (known == orderOf_.end())
        return std::nullopt;
    return byOrder_.at(known->second);
}

} // namespace SimDesktop
