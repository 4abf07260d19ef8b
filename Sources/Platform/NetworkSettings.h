#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The system's network settings that an HTTPS client must honour: the proxy for secure web
// traffic and the certificate authorities the system trusts for TLS. Read afresh on every call,
// so a changed setting applies to the next request.
class NetworkSettings {
public:
    struct Proxy {
        std::string host;
        int port = 0;
    };

    virtual ~NetworkSettings() = default;

    // None for a direct connection.
    virtual std::optional<Proxy> httpsProxy() = 0;
    // PEM texts of the trusted root certificates; an empty list trusts nothing.
    virtual std::vector<std::string> trustedRootCertificates() = 0;
};

} // namespace Platform
