/*
 * Keeps preference values in memory, each domain's behind its own mutex and the table of domains
 * behind another. A domain comes into being when first asked for and is shared from then on, so a
 * write through one handle shows through the others.
 */
#include "Platform/Fakes/FakePreferences.h"

namespace PlatformFakes {

std::optional<SystemValues::PlistValue> FakeUserDefaults::object(const std::string &key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void FakeUserDefaults::set(const std::string &key, const SystemValues::PlistValue &value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void FakeUserDefaults::remove(const std::string &key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

bool FakeUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    ++synchronizations;
    return !failSynchronize;
}

SystemValues::PlistValue::Dictionary FakeUserDefaults::contents() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::shared_ptr<FakeUserDefaults> FakePreferences::fakeDomain(const std::string &name) {
    std::lock_guard lock(mutex_);
    // A new name gets a null pointer here, which the check below replaces.
    auto &domain = domains_[name];
    if (!domain)
        domain = std::make_shared<FakeUserDefaults>();
    return domain;
}

} // namespace PlatformFakes
