/*
 * Lays an in-memory map of writes over another domain, which is asked only for keys that have no
 * entry in the map.
 */
#include "Platform/VolatileUserDefaults.h"

namespace Platform {

std::optional<SystemValues::PlistValue> VolatileUserDefaults::object(const std::string &key) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = written_.find(key); it != written_.end())
            return it->second;
    }
    return base_ ? base_->object(key) : std::nullopt;
}

void VolatileUserDefaults::set(const std::string &key, const SystemValues::PlistValue &value) {
    std::lock_guard lock(mutex_);
    written_[key] = value;
}

void VolatileUserDefaults::remove(const std::string &key) {
    std::lock_guard lock(mutex_);
    // Stores an entry without a value; erasing it instead would let the base's value show through
    // again.
    written_[key] = std::nullopt;
}

} // namespace Platform
