#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace SimDesktop {

// Preference domains: one XML plist per domain under <home>/Library/Preferences, written
// atomically on every change and cached in memory; `synchronize` re-reads a domain from disk.
class Preferences {
public:
    // The folder is the home's, known once the session's user is.
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    // Throws std::invalid_argument for a domain that cannot name a file ("", "..", a slash …).
    static void checkDomain(const std::string &domain);
    const PlistValue::Dictionary &domain(const std::string &domain);
    std::optional<PlistValue> read(const std::string &domain, const std::string &key);
    // No value removes the key. Throws std::runtime_error when the file cannot be written.
    void write(const std::string &domain, const std::string &key, const std::optional<PlistValue> &value);
    void synchronize(const std::string &domain);
    std::filesystem::path fileOf(const std::string &domain) const;

private:
    std::filesystem::path folder_;
    std::map<std::string, PlistValue::Dictionary> cache_;
};

} // namespace SimDesktop
