#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Ruskell {

// What ties the updater to one product: the manifest it reads, the hosts archives may come from
// and the identity a downloaded build must carry.
struct NativeUpdateConfiguration {
    std::string product;          // must equal the manifest's "product"; prefix of defaults keys
    std::string appName;          // bundle name without ".app"
    std::string bundleIdentifier; // the downloaded bundle must carry it
    std::string teamIdentifier;   // signing team of every downloaded build
    std::string manifestURL;      // https address whose path ends in "/downloads/latest.json"
    std::set<std::string> allowedDownloadHosts; // lower case; compared with the lower-cased host
    bool isEnabled = true;                      // false: this build never checks for updates

    // The configuration of this build, from the build settings. The process entry and the
    // application delegate both take it from here, so they can never disagree.
    static NativeUpdateConfiguration standard();

    // The change-log page for a language identifier: the manifest's site root (the manifest
    // address without its last two path components) plus "changelog/", under "zh/" for Chinese
    // and "zh-tw/" for Traditional Chinese identifiers. Nothing when the manifest address does
    // not parse.
    std::optional<std::string> changelogURL(std::string_view language) const;

    friend bool operator==(const NativeUpdateConfiguration &, const NativeUpdateConfiguration &) = default;
};

} // namespace Ruskell
