#pragma once

#include "SystemValues/Point.h"

namespace Platform {

// A point in global display coordinates. Which origin applies is said wherever a point is taken
// or given: CG form (top-left of the primary display, y down) or Cocoa form (bottom-left, y up).
using Point = SystemValues::Point;

} // namespace Platform
