#include "Tavrin/Pointer/ScrollEventTransform.h"

#include <cmath>
#include <cstdint>

namespace Tavrin::ScrollEventTransform {

namespace {

namespace Field = Platform::EventField;

struct AxisFields {
    std::uint32_t line;
    std::uint32_t fixedPoint;
    std::uint32_t point;
};

void scaleInteger(Platform::Event &event, std::uint32_t field, double factor) {
    event.setIntegerField(field, static_cast<std::int64_t>(std::round(event.integerField(field) * factor)));
}

void scale(Platform::Event &event, const AxisFields &axis, double factor) {
    scaleInteger(event, axis.line, factor);
    event.setDoubleField(axis.fixedPoint, event.doubleField(axis.fixedPoint) * factor);
    scaleInteger(event, axis.point, factor);
}

} // namespace

void apply(Platform::Event &event, double vertical, double horizontal) {
    scale(event, {Field::ScrollDeltaAxis1, Field::ScrollFixedPtDeltaAxis1, Field::ScrollPointDeltaAxis1},
          vertical);
    scale(event, {Field::ScrollDeltaAxis2, Field::ScrollFixedPtDeltaAxis2, Field::ScrollPointDeltaAxis2},
          horizontal);
}

} // namespace Tavrin::ScrollEventTransform
