/*
 * Walks a schema and an instance side by side and collects one line of text for each mismatch.
 * schemaProblems starts a Checker at the root, and check calls itself for references, array items
 * and object members, lengthening the path as it goes down into the instance. Every level appends
 * to the same list, so one run reports mismatches from separate branches together.
 */
#include "SchemaCheck.h"

#include "Base/Uuid.h"

#include <cmath>
#include <set>

namespace QuenlarTests {

namespace {

using Base::Json::Value;

// Keeps the root schema beside the node being checked, because a reference met at any depth is
// looked up in the root's "$defs".
class Checker {
public:
    explicit Checker(const Value &root) : root_(root) {}

    // Appends to problems instead of throwing. A bad reference or a wrong type ends this node;
    // other mismatches are noted and the checks go on, so one value can give several lines.
    void check(const Value &schema, const Value &instance, const std::string &path) {
        static const std::set<std::string> known{
            "$schema",     "$defs",      "$ref",     "title",
            "description", "default",    "type",     "const",
            "enum",        "minimum",    "maximum",  "minItems",
            "maxItems",    "properties", "required", "additionalProperties",
            "items",       "format"};
        for (const auto &[keyword, _] : schema.items())
            if (!known.contains(keyword))
                problem(path, "unknown keyword " + keyword);

        // A reference replaces its node: keywords beside it have their names checked above but are
        // not applied. What follows the prefix is used as a single key, so "#/$defs/scope" looks
        // up "scope". The path stays the same because the instance has not moved.
        if (schema.contains("$ref")) {
            const std::string reference = schema["$ref"];
            const std::string prefix = "#/$defs/";
            if (reference.rfind(prefix, 0) != 0 || !root_["$defs"].contains(reference.substr(prefix.size())))
                return problem(path, "bad reference " + reference);
            return check(root_["$defs"][reference.substr(prefix.size())], instance, path);
        }
        // Stops here on a mismatch, so a value of the wrong kind gives one line and not a string
        // of follow-up ones.
        if (schema.contains("type") && !hasType(schema["type"], instance))
            return problem(path, "wrong type");
        if (schema.contains("const") && !sameValue(schema["const"], instance))
            problem(path, "not the constant");
        if (schema.contains("enum")) {
            bool found = false;
            for (const auto &option : schema["enum"])
                found = found || sameValue(option, instance);
            if (!found)
                problem(path, "not in the enumeration");
        }
        // Both bounds are inclusive: with a minimum of 3, the value 3 passes and 2.9 is reported.
        // Values of other kinds skip the bounds.
        if (instance.is_number()) {
            const double value = instance.get<double>();
            if (schema.contains("minimum") && value < schema["minimum"].get<double>())
                problem(path, "below the minimum");
            if (schema.contains("maximum") && value > schema["maximum"].get<double>())
                problem(path, "above the maximum");
        }
        // A format other than "uuid" is reported for any string, without parsing it, so a schema
        // cannot use one unnoticed.
        if (schema.contains("format") && instance.is_string()) {
            if (schema["format"] != "uuid" || !Base::Uuid::parse(instance.get<std::string>()))
                problem(path, "not a uuid");
        }
        if (instance.is_array()) {
            if (schema.contains("minItems") && instance.size() < schema["minItems"].get<std::size_t>())
                problem(path, "too few items");
            if (schema.contains("maxItems") && instance.size() > schema["maxItems"].get<std::size_t>())
                problem(path, "too many items");
            if (schema.contains("items"))
                for (std::size_t i = 0; i < instance.size(); ++i)
                    check(schema["items"], instance[i], path + "[" + std::to_string(i) + "]");
        }
        if (instance.is_object()) {
            if (schema.contains("required"))
                for (const auto &key : schema["required"])
                    if (!instance.contains(key.get<std::string>()))
                        problem(path, "missing " + key.get<std::string>());
            // The conditional yields a temporary in both cases, and binding it to a const
            // reference keeps it alive for the loop below.
            const auto &properties = schema.contains("properties") ? schema["properties"] : Value::object();
            for (const auto &[key, value] : instance.items()) {
                const auto child = path + "." + key;
                // A key listed in "properties" is judged by its own schema alone.
                // "additionalProperties" matters only for the rest, and without it they are
                // accepted.
                if (properties.contains(key))
                    check(properties[key], value, child);
                else if (schema.contains("additionalProperties")) {
                    const auto &additional = schema["additionalProperties"];
                    // As a boolean, false reports the key and true accepts any value; otherwise it
                    // is a schema for the value.
                    if (additional.is_boolean()) {
                        if (!additional.get<bool>())
                            problem(child, "not allowed");
                    } else {
                        check(additional, value, child);
                    }
                }
            }
        }
    }

    std::vector<std::string> problems;

private:
    // A list of types matches when one of its entries does, so an empty list matches nothing.
    static bool hasType(const Value &type, const Value &instance) {
        if (type.is_array()) {
            for (const auto &option : type)
                if (hasType(option, instance))
                    return true;
            return false;
        }
        const std::string name = type;
        if (name == "object")
            return instance.is_object();
        if (name == "array")
            return instance.is_array();
        if (name == "string")
            return instance.is_string();
        if (name == "boolean")
            return instance.is_boolean();
        if (name == "null")
            return instance.is_null();
        if (name == "number")
            return instance.is_number();
        // So 3 and 3.0 are integers and 3.5 is not.
        if (name == "integer") // JSON Schema: any number with a zero fraction
            return instance.is_number_integer() ||
                   (instance.is_number_float() &&
                    std::trunc(instance.get<double>()) == instance.get<double>());
        // A type name not handled above fits no instance, and check reports it as a wrong type.
        return false;
    }

    // Numbers compare by value (3 equals 3.0), as the standard says.
    static bool sameValue(const Value &a, const Value &b) {
        if (a.is_number() && b.is_number())
            return a.get<double>() == b.get<double>();
        return a == b;
    }

    void problem(const std::string &path, const std::string &what) { problems.push_back(path + ": " + what); }

    // A reference, not a copy: the schema must outlive the checker.
    const Value &root_;
};

} // namespace

std::vector<std::string> schemaProblems(const Value &schema, const Value &instance) {
    Checker checker(schema);
    checker.check(schema, instance, "$");
    return checker.problems;
}

} // namespace QuenlarTests
