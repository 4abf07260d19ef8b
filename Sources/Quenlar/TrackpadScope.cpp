/*
 * Converts one scope to and from a JSON object of two strings; unique identifiers are enforced by
 * `TrackpadConfiguration::validate`, not here.
 */
#include "Quenlar/TrackpadScope.h"

namespace Quenlar {

Base::Json::Value TrackpadScope::toJson() const {
    return {{"id", id}, {"name", name}};
}

TrackpadScope TrackpadScope::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    TrackpadScope scope;
    scope.id = reader.requiredString("id");
    scope.name = reader.requiredString("name");
    return scope;
}

} // namespace Quenlar
