#pragma once

#include "Platform/Preferences.h"

#include <map>
#include <mutex>

namespace Platform::Simulated {

class DesktopClient;
class ClientUserDefaults;

class ClientPreferences : public Preferences {
public:
    explicit ClientPreferences(DesktopClient &desktop) : desktop_(desktop) {}

    std::shared_ptr<UserDefaults> standard() override;
    std::shared_ptr<UserDefaults> domain(const std::string &name) override;

    // From the connection's reader thread: another process wrote to the domain.
    void changed(const std::string &domain);

private:
    std::shared_ptr<ClientUserDefaults> domainNamed(const std::string &name);

    DesktopClient &desktop_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ClientUserDefaults>> domains_;
};

} // namespace Platform::Simulated
