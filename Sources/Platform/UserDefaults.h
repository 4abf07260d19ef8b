#pragma once

#include "SystemValues/PropertyList.h"

#include <optional>
#include <string>

namespace Platform {

// One preference domain. Writes are visible at once to every reader in this process; other
// processes see them after their `synchronize`.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<SystemValues::PlistValue> object(const std::string &key) = 0;
    virtual void set(const std::string &key, const SystemValues::PlistValue &value) = 0;
    virtual void remove(const std::string &key) = 0;
    // Writes pending changes and picks up other processes' writes; false when the store failed.
    virtual bool synchronize() = 0;

    // The typed readers, one set of rules for every domain:
    // missing -> false; a number -> non-zero; a string -> "YES"/"true" (any case) or a non-zero number.
    bool boolean(const std::string &key);
    // Missing or not convertible -> 0; a Boolean reads as 0/1, a numeric string as its value.
    std::int64_t integer(const std::string &key);
    double real(const std::string &key);
    // Strings only.
    std::optional<std::string> string(const std::string &key);
};

} // namespace Platform
