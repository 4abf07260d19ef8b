/*
 * Multiplies the deltas of each scroll axis by that axis's factor, axis 1 being vertical and axis
 * 2 horizontal; a negative factor reverses the direction. Line, fixed-point and point deltas
 * change together so that they keep describing the same movement.
 */
#include "Tavrin/Pointer/ScrollEventTransform.h"

#include <cmath>
#include <cstdint>

namespace Tavrin::ScrollEventTransform {

namespace {

struct AxisFields {
    std::uint32_t line;
    std::uint32_t fixedPoint;
    std::uint32_t point;
};

// A delta of 1 at factor 0.5 stays 1, but at 0.4 it becomes 0, and then only the fixed-point field
// still carries the 0.4.
void scaleInteger(SystemValues::Event &event, std::uint32_t field, double factor) {
    event.setIntegerField(field, static_cast<std::int64_t>(std::round(event.integerField(field) * factor)));
}

void scale(SystemValues::Event &event, const AxisFields &axis, double factor) {
    scaleInteger(event, axis.line, factor);
    event.setDoubleField(axis.fixedPoint, event.doubleField(axis.fixedPoint) * factor);
    scaleInteger(event, axis.point, factor);
}

} // namespace

void apply(SystemValues::Event &event, double vertical, double horizontal) {
    scale(event,
          {SystemValues::EventField::ScrollDeltaAxis1, SystemValues::EventField::ScrollFixedPtDeltaAxis1,
           SystemValues::EventField::ScrollPointDeltaAxis1},
          vertical);
    scale(event,
          {SystemValues::EventField::ScrollDeltaAxis2, SystemValues::EventField::ScrollFixedPtDeltaAxis2,
           SystemValues::EventField::ScrollPointDeltaAxis2},
          horizontal);
}

} // namespace Tavrin::ScrollEventTransform
