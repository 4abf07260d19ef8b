#pragma once

#include "SimDesktop/Client/Types.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace SimDesktop {

// The running applications as one client last heard of them: filled from the desktop's list and
// kept current by the workspace's notices, so reading it asks the desktop nothing. The
// connection's reader thread writes it, in the order the desktop sent its replies and notices;
// any thread reads it. Records keep registration order. What each record says of being in front
// is not kept (the connection's front cache is); everything else is as the last notice said.
class ApplicationTable {
public:
    // The desktop's list, in its order, in place of everything known before.
    void fill(const std::vector<AppRecord> &records);
    // Nothing known any more (the connection was made again; a fill follows).
    void forget();
    bool filled() const;

    // A workspace notice about `record`: a launch adds it, a termination removes it, and any other
    // notice (activation, hiding, a changed policy or identity) replaces what was known of it.
    // Before the first fill a notice is kept too: the fill that follows holds it already.
    void apply(const std::string &notice, const AppRecord &record);

    std::vector<AppRecord> all() const;
    std::optional<AppRecord> find(std::int32_t pid) const;

private:
    mutable std::mutex mutex_;
    bool filled_ = false;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, AppRecord> byOrder_;
    std::unordered_map<std::int32_t, std::uint64_t> orderOf_;
};

} // namespace SimDesktop
