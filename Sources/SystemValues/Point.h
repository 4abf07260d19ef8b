#pragma once

namespace SystemValues {

// A global location in the CG space: origin at the top-left of the primary display, y down.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

} // namespace SystemValues
