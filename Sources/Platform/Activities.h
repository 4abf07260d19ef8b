#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// Process activities: declared intervals of work the system should not throttle or sleep through.
class Activities {
public:
    using Token = std::uint64_t;

    virtual ~Activities() = default;

    virtual Token begin(std::uint64_t options, const std::string &reason) = 0;
    // Ending an unknown or already ended token does nothing.
    virtual void end(Token token) = 0;
};

} // namespace Platform
