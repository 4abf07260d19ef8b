/*
 * Preference domains held in memory, where the code under test and the test reach the same
 * objects. The standard domain is simply the one named at construction, found through the same
 * lookup as other names.
 */
#pragma once

#include "Platform/Preferences.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace PlatformFakes {

// One in-memory domain.
class FakeUserDefaults : public Platform::UserDefaults {
public:
    std::optional<SystemValues::PlistValue> object(const std::string &key) override;
    void set(const std::string &key, const SystemValues::PlistValue &value) override;
    void remove(const std::string &key) override;
    bool synchronize() override;

    // The domain's content as a dictionary.
    SystemValues::PlistValue::Dictionary contents() const;
    // Makes synchronize() answer false; the call is still counted and the values stay set.
    bool failSynchronize = false;
    int synchronizations = 0;

private:
    mutable std::mutex mutex_;
    SystemValues::PlistValue::Dictionary values_;
};

class FakePreferences : public Platform::Preferences {
public:
    explicit FakePreferences(std::string ownDomain) : ownDomain_(std::move(ownDomain)) {}

    std::shared_ptr<Platform::UserDefaults> standard() override { return fakeDomain(ownDomain_); }
    std::shared_ptr<Platform::UserDefaults> domain(const std::string &name) override {
        return fakeDomain(name);
    }
    std::shared_ptr<FakeUserDefaults> fakeDomain(const std::string &name);

private:
    std::string ownDomain_;
    std::mutex mutex_;
    // Owns the domains, so values survive after a caller drops its handle.
    std::map<std::string, std::shared_ptr<FakeUserDefaults>> domains_;
};

} // namespace PlatformFakes
