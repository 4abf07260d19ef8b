#pragma once

#include "SystemValues/Event.h"

namespace Tavrin {

// Scales a wheel event's deltas in place: the line, fixed-point and point deltas of each axis.
namespace ScrollEventTransform {

// Integer deltas are rounded to the nearest integer, halves away from zero (so half a line at half
// speed still scrolls); the fixed-point deltas keep the exact product.
void apply(SystemValues::Event &event, double vertical, double horizontal);

} // namespace ScrollEventTransform

} // namespace Tavrin
