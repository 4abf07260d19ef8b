/*
 * Serves preference values from an in-memory copy of each domain's plist, loaded on first use.
 * Reads and writes both go through `domain`, which checks the name before it becomes part of a
 * path. A write reaches the disk first and the cache second, and `synchronize` drops the cached
 * copy so that the next access loads the file again.
 */
#include "SimDesktop/Server/System/Preferences.h"

#include "SimDesktop/Server/System/FileUtil.h"

#include <stdexcept>

namespace SimDesktop {

void Preferences::checkDomain(const std::string &domain) {
    if (domain.empty() || domain.size() > 255 || domain == "." || domain == ".." ||
        domain.find('/') != std::string::npos || domain.find('\0') != std::string::npos)
        throw std::invalid_argument("bad preference domain \"" + domain + "\"");
}

std::filesystem::path Preferences::fileOf(const std::string &domain) const {
    // The global domain has a file name of its own, ".GlobalPreferences.plist"; any other domain
    // "a.b" is kept in "a.b.plist".
    std::string name = domain == "NSGlobalDomain" ? ".GlobalPreferences" : domain;
    return folder_ / (name + ".plist");
}

const PlistValue::Dictionary &Preferences::domain(const std::string &domain) {
    checkDomain(domain);
    auto it = cache_.find(domain);
    if (it != cache_.end())
        return it->second;
    PlistValue::Dictionary values;
    std::string text;
    if (FileUtil::readFile(fileOf(domain), text, 8u << 20)) {
        try {
            PlistValue v = PlistValue::parse(text);
            if (auto *d = v.get<PlistValue::Dictionary>())
                values = *d;
        } catch (const std::invalid_argument &) {
            // An unreadable domain reads as empty, as a fresh one would; the next write replaces it.
        }
    }
    // A missing file is cached as empty too, so one that appears later is noticed only after
    // `synchronize`. The returned reference points into the map and ends with that erase.
    return cache_[domain] = std::move(values);
}

std::optional<PlistValue> Preferences::read(const std::string &domainName, const std::string &key) {
    const auto &d = domain(domainName);
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    return it->second;
}

void Preferences::write(const std::string &domainName, const std::string &key,
                        const std::optional<PlistValue> &value) {
    // The change is made on a copy: when the file cannot be written, the exception leaves the
    // cache as it was.
    PlistValue::Dictionary next = domain(domainName);
    if (value)
        next[key] = *value;
    else
        next.erase(key);
    FileUtil::createDirectories(folder_);
    FileUtil::writeAtomically(fileOf(domainName), PlistValue(next).toXml(), 0600);
    cache_[domainName] = std::move(next);
}

void Preferences::synchronize(const std::string &domainName) {
    checkDomain(domainName);
    cache_.erase(domainName);
}

} // namespace SimDesktop
