/*
 * Writes and reads one application scope as a JSON object; reading requires all three strings but
 * does not check what they contain.
 */
#include "LunketCore/AppScope.h"

namespace LunketCore {

Base::Json::Value AppScope::toJson() const {
    return Base::Json::Value{{"id", id}, {"name", name}, {"path", path}};
}

AppScope AppScope::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    AppScope scope;
    scope.id = reader.requiredString("id");
    scope.name = reader.requiredString("name");
    scope.path = reader.requiredString("path");
    return scope;
}

} // namespace LunketCore
