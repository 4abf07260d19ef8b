#pragma once

#include "Platform/NetworkSettings.h"

namespace PlatformFakes {

// Network settings as the test sets them: no proxy and no trusted root until told.
class FakeNetworkSettings : public Platform::NetworkSettings {
public:
    std::optional<Proxy> httpsProxy() override { return proxy; }
    std::vector<std::string> trustedRootCertificates() override { return roots; }

    std::optional<Proxy> proxy;
    std::vector<std::string> roots;
};

} // namespace PlatformFakes
