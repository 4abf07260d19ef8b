/*
 * Reads the proxy and the TLS roots from files below the session's root, afresh on each call, so
 * an edit on disk counts from the next one. A file that cannot be read costs only its own setting
 * or certificate.
 */
#include "Platform/SimDesktop/SessionNetworkSettings.h"

#include "Base/Files.h"
#include "Base/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Platform::Simulated {
namespace {

constexpr std::uint64_t settingsLimit = 64 * 1024;
constexpr std::uint64_t certificateLimit = 256 * 1024;

} // namespace

std::filesystem::path SessionNetworkSettings::proxiesFile(const std::filesystem::path &root) {
    return root / "Library/Preferences/SystemConfiguration/proxies.json";
}

std::filesystem::path SessionNetworkSettings::trustedRootsFolder(const std::filesystem::path &root) {
    return root / "System/Library/Keychains/TLSRoots";
}

// An unreadable or malformed setting means a direct connection, as on a system without one.
std::optional<NetworkSettings::Proxy> SessionNetworkSettings::httpsProxy() {
    try {
        const auto json = Base::Json::parse(Base::Files::readAll(proxiesFile(root_), settingsLimit));
        // A missing key reads as 0 and so as switched off.
        if (json.value("HTTPSEnable", 0) != 1)
            return std::nullopt;
        // `at` throws when the host or port is missing, and the catch turns that into no proxy.
        // Ports 1 to 65535 pass; 0 and 65536 do not.
        Proxy proxy{json.at("HTTPSProxy").get<std::string>(), json.at("HTTPSPort").get<int>()};
        if (proxy.host.empty() || proxy.port <= 0 || proxy.port > 65535)
            return std::nullopt;
        return proxy;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::vector<std::string> SessionNetworkSettings::trustedRootCertificates() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a missing folder gives an end iterator, so the list is empty and
    // nothing is thrown.
    for (const auto &entry : std::filesystem::directory_iterator(trustedRootsFolder(root_), error))
        if (entry.path().extension() == ".pem" && entry.is_regular_file(error))
            files.push_back(entry.path());
    // Directory order is unspecified; sorting by path keeps the result the same from call to call.
    std::sort(files.begin(), files.end());
    std::vector<std::string> certificates;
    for (const auto &file : files) {
        try {
            certificates.push_back(Base::Files::readAll(file, certificateLimit));
        } catch (const std::exception &) {
            // One unreadable file does not take the other roots with it.
        }
    }
    return certificates;
}

} // namespace Platform::Simulated
