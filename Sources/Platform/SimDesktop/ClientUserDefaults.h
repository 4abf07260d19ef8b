#pragma once

#include "Platform/UserDefaults.h"

#include <mutex>
#include <optional>

namespace SimDesktop {
class PreferencesClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// One domain of the desktop's preference store. Reads come from a local copy of the domain, taken
// on first use and dropped when the desktop announces a change to it (or on `synchronize`), so
// reading on every paint costs no round trip. Writes update the copy at once and go to the store.
class ClientUserDefaults : public UserDefaults {
public:
    ClientUserDefaults(SimDesktop::PreferencesClient &preferences, std::string domain)
        : preferences_(preferences), domain_(std::move(domain)) {}

    std::optional<SystemValues::PlistValue> object(const std::string &key) override;
    void set(const std::string &key, const SystemValues::PlistValue &value) override;
    void remove(const std::string &key) override;
    bool synchronize() override;

    void invalidate();

private:
    void write(const std::string &key, const std::optional<SystemValues::PlistValue> &value);

    SimDesktop::PreferencesClient &preferences_;
    std::string domain_;
    std::mutex mutex_;
    std::optional<SystemValues::PlistValue::Dictionary> cache_;
    std::uint64_t generation_ = 0; // counts invalidations, so a late fetch never overwrites news
};

} // namespace Platform::Simulated
