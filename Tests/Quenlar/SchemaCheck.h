#pragma once

#include "Base/Json.h"

#include <string>
#include <vector>

namespace QuenlarTests {

// A small JSON Schema checker: the keywords the configuration schema uses ("$ref" into "$defs",
// "type", "const", "enum", "minimum", "maximum", "minItems", "maxItems", "properties", "required",
// "additionalProperties", "items", "format": "uuid"). A keyword it does not know fails the check,
// so the schema cannot grow a rule that this checker silently ignores.
// Returns one line per problem, "<path>: <what>"; empty when `instance` satisfies `schema`.
std::vector<std::string> schemaProblems(const Base::Json::Value &schema, const Base::Json::Value &instance);

} // namespace QuenlarTests
