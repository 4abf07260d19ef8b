#pragma once

#include "Platform/Preferences.h"

#include <map>
#include <mutex>
#include <string>

namespace SimDesktop {
class PreferencesClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientUserDefaults;

class ClientPreferences : public Preferences {
public:
    // `standard()` is the domain named `ownDomain`, this process's bundle identifier.
    ClientPreferences(SimDesktop::PreferencesClient &preferences, std::string ownDomain)
        : preferences_(preferences), ownDomain_(std::move(ownDomain)) {}

    std::shared_ptr<UserDefaults> standard() override;
    std::shared_ptr<UserDefaults> domain(const std::string &name) override;

    // From the connection's reader thread: another process wrote to the domain.
    void changed(const std::string &domain);

private:
    std::shared_ptr<ClientUserDefaults> domainNamed(const std::string &name);

    SimDesktop::PreferencesClient &preferences_;
    const std::string ownDomain_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ClientUserDefaults>> domains_;
};

} // namespace Platform::Simulated
