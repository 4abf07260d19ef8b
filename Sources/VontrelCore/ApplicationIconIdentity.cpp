/*
 * Hashes an icon identity by folding its fields one after another into a single running seed, so
 * that equal identities always get equal hashes.
 */
#include "VontrelCore/ApplicationIconIdentity.h"

#include <functional>

namespace VontrelCore {

namespace {

void combine(std::size_t &seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T> void combineOptional(std::size_t &seed, const std::optional<T> &value) {
    // Presence goes in before the value, so an absent path and a present but empty one are mixed
    // in differently.
    combine(seed, value.has_value());
    if (value)
        combine(seed, std::hash<T>{}(*value));
}

} // namespace

std::size_t ApplicationIconIdentityHash::operator()(const ApplicationIconIdentity &identity) const {
    std::size_t seed = std::hash<std::int32_t>{}(identity.pid);
    combine(seed, identity.launchDate.has_value());
    if (identity.launchDate)
        combine(seed, std::hash<long long>{}(identity.launchDate->time_since_epoch().count()));
    combineOptional(seed, identity.bundlePath);
    combineOptional(seed, identity.executablePath);
    combineOptional(seed, identity.bundleIdentifier);
    return seed;
}

} // namespace VontrelCore
