/*
 * Hands out one shared object per preference domain, so its users in this process read through the
 * same cached copy and a change notice has a single copy to drop.
 */
#include "Platform/SimDesktop/ClientPreferences.h"

#include "Platform/SimDesktop/ClientUserDefaults.h"

namespace Platform::Simulated {

std::shared_ptr<ClientUserDefaults> ClientPreferences::domainNamed(const std::string &name) {
    std::lock_guard lock(mutex_);
    auto &domain = domains_[name];
    if (!domain)
        domain = std::make_shared<ClientUserDefaults>(preferences_, name);
    return domain;
}

std::shared_ptr<UserDefaults> ClientPreferences::standard() {
    return domainNamed(ownDomain_);
}

std::shared_ptr<UserDefaults> ClientPreferences::domain(const std::string &name) {
    return domainNamed(name);
}

void ClientPreferences::changed(const std::string &domain) {
    std::shared_ptr<ClientUserDefaults> known;
    {
        std::lock_guard lock(mutex_);
        const auto it = domains_.find(domain);
        if (it != domains_.end())
            known = it->second;
    }
    // Called after the map's lock is released; a domain nobody has asked for has no copy to drop.
    if (known)
        known->invalidate();
}

} // namespace Platform::Simulated
