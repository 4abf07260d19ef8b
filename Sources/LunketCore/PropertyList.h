#pragma once

#include "Base/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace LunketCore {

// A malformed old-style property list. Carries the platform's property-list parse error (Cocoa
// domain, code 3840), so callers that retry on that error treat our reader like the system's.
class PropertyListError : public Base::DomainError {
public:
    PropertyListError(std::size_t line, std::string reason);
    std::size_t line() const { return line_; }
    const std::string &reason() const { return reason_; }

private:
    std::size_t line_;
    std::string reason_;
};

// An old-style (OpenStep) property list as system tools print it: strings, arrays and dictionaries.
//
// It reads the output of another program, so it refuses rather than guesses: input must be valid
// UTF-8, nesting is limited to `maxDepth` (deeper input is an error, never a deep recursion), a
// dictionary may not repeat a key, and nothing but white space and comments may follow the value.
// Data values (<0fbd77>) are refused as well; nothing read with this reader stores any.
class PropertyList {
public:
    enum class Kind { string, array, dictionary };
    static constexpr std::size_t maxDepth = 32;

    // Throws `PropertyListError`.
    static PropertyList parse(std::string_view text);

    Kind kind() const { return kind_; }
    // The text of a string.
    const std::string &string() const { return string_; }
    // The elements of an array, or the values of a dictionary in the order written.
    const std::vector<PropertyList> &values() const { return values_; }
    // The keys of a dictionary, parallel to `values()`.
    const std::vector<std::string> &keys() const { return keys_; }

private:
    class Reader;
    explicit PropertyList(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string string_;
    std::vector<PropertyList> values_;
    std::vector<std::string> keys_;
};

} // namespace LunketCore
