#pragma once

#include <cstdint>

namespace Platform {

// A range of a text in UTF-16 units, as the platform's Accessibility gives one (the selection, the
// characters in view): where it starts and how many units it covers.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange &) const = default;
};

} // namespace Platform
