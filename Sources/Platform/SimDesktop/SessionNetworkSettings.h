#pragma once

#include "Platform/NetworkSettings.h"

#include <filesystem>

namespace Platform::Simulated {

// The session's network settings, kept in its root as the system keeps them: the proxy in
// "Library/Preferences/SystemConfiguration/proxies.json" ({"HTTPSEnable": 1, "HTTPSProxy": host,
// "HTTPSPort": port}) and the TLS roots as PEM files in "System/Library/Keychains/TLSRoots/".
class SessionNetworkSettings : public NetworkSettings {
public:
    explicit SessionNetworkSettings(std::filesystem::path root) : root_(std::move(root)) {}

    static std::filesystem::path proxiesFile(const std::filesystem::path &root);
    static std::filesystem::path trustedRootsFolder(const std::filesystem::path &root);

    std::optional<Proxy> httpsProxy() override;
    std::vector<std::string> trustedRootCertificates() override;

private:
    std::filesystem::path root_;
};

} // namespace Platform::Simulated
