#pragma once

#include "VontrelCore/AppEntry.h"

#include <cstdint>
#include <vector>

namespace VontrelCore {

// The most-recently-activated order of process identifiers. It only grows or reorders: identifiers
// of applications that quit stay, and only entries of running applications are ever sorted by it.
class RecentApps {
public:
    RecentApps() = default;

    void activate(std::int32_t id);
    // The entries by recency, most recent first. Entries never activated follow every known one,
    // by name in the user's collation order ("alpha" before "Beta", "Item 2" before "Item 10"),
    // then by id. The sort is stable.
    std::vector<AppEntry> ordered(std::vector<AppEntry> entries) const;

private:
    std::vector<std::int32_t> ids_;
};

} // namespace VontrelCore
