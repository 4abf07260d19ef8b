/*
 * A width and height, zero by default, compared exactly by value.
 */
#pragma once

namespace Platform {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size &) const = default;
};

} // namespace Platform
