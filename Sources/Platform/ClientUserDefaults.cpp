/*
 * Reads and writes one preference domain through the desktop client, with a copy of the whole
 * domain kept after the first read. Writes change the copy, if there is one, and then the store.
 * The mutex is held across the client calls of reads and writes, so the two cannot interleave.
 */
#include "Platform/ClientUserDefaults.h"

#include "Platform/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

namespace Platform {

using SimDesktop::ClientError;

std::optional<PropertyValue> ClientUserDefaults::object(const std::string &key) {
    std::lock_guard lock(mutex_);
    // An empty copy is not the same as none: a domain that is no dictionary is kept as empty, and
    // later reads do not ask again.
    if (!cache_) {
        try {
            const PropertyValue domain = desktop_.client().readDomain(domain_);
            if (const auto *values = domain.get<PropertyValue::Dictionary>())
                cache_ = *values;
            else
                cache_.emplace();
        } catch (const ClientError &) {
            return std::nullopt; // no copy kept: the next read asks again
        }
    }
    const auto it = cache_->find(key);
    if (it == cache_->end())
        return std::nullopt;
    return it->second;
}

void ClientUserDefaults::write(const std::string &key, const std::optional<PropertyValue> &value) {
    std::lock_guard lock(mutex_);
    // With no copy, only the store is written; a copy begun from this one key would make every
    // other key look absent.
    if (cache_) {
        if (value)
            (*cache_)[key] = *value;
        else
            cache_->erase(key);
    }
    try {
        desktop_.client().writePreference(domain_, key, value);
    } catch (const ClientError &) {
        cache_.reset(); // the store did not take it; do not pretend it did
    }
}

void ClientUserDefaults::set(const std::string &key, const PropertyValue &value) {
    write(key, value);
}

void ClientUserDefaults::remove(const std::string &key) {
    write(key, std::nullopt);
}

bool ClientUserDefaults::synchronize() {
    // Takes the mutex itself, which is not recursive, so it must not be held here.
    invalidate();
    try {
        desktop_.client().synchronizePreferences(domain_);
        return true;
    } catch (const ClientError &) {
        return false;
    }
}

void ClientUserDefaults::invalidate() {
    std::lock_guard lock(mutex_);
    cache_.reset();
}

} // namespace Platform
