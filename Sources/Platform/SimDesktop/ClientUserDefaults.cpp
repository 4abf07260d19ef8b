#include "Platform/SimDesktop/ClientUserDefaults.h"

#include "SimDesktop/Client/PreferencesClient.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

// No lock is held across a round trip: the connection's reader thread takes it to invalidate the
// copy, and a reader thread waiting for us could never read the reply we wait for.
std::optional<SystemValues::PlistValue> ClientUserDefaults::object(const std::string &key) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (cache_) {
            const auto it = cache_->find(key);
            return it == cache_->end() ? std::nullopt : std::optional<SystemValues::PlistValue>(it->second);
        }
        generation = generation_;
    }
    SystemValues::PlistValue::Dictionary values;
    try {
        const SystemValues::PlistValue domain = preferences_.readDomain(domain_);
        if (const auto *dictionary = domain.get<SystemValues::PlistValue::Dictionary>())
            values = *dictionary;
    } catch (const ClientError &) {
        return std::nullopt; // no copy kept: the next read asks again
    }
    std::lock_guard lock(mutex_);
    if (generation == generation_)
        cache_ = values; // unless a change arrived meanwhile, which the next read fetches
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<SystemValues::PlistValue>(it->second);
}

void ClientUserDefaults::write(const std::string &key, const std::optional<SystemValues::PlistValue> &value) {
    {
        std::lock_guard lock(mutex_);
        if (cache_) {
            if (value)
                (*cache_)[key] = *value;
            else
                cache_->erase(key);
        }
    }
    try {
        preferences_.writePreference(domain_, key, value);
    } catch (const ClientError &) {
        invalidate(); // the store did not take it; do not pretend it did
    }
}

void ClientUserDefaults::set(const std::string &key, const SystemValues::PlistValue &value) {
    write(key, value);
}

void ClientUserDefaults::remove(const std::string &key) {
    write(key, std::nullopt);
}

bool ClientUserDefaults::synchronize() {
    invalidate();
    try {
        preferences_.synchronizePreferences(domain_);
        return true;
    } catch (const ClientError &) {
        return false;
    }
}

void ClientUserDefaults::invalidate() {
    std::lock_guard lock(mutex_);
    cache_.reset();
    ++generation_;
}

} // namespace Platform::Simulated
