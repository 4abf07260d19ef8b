/*
 * Keeps a table of HID services that starts with one built-in keyboard, and applies key remapping
 * to injected key codes. setMapping() checks a list of source and destination usages and stores it
 * per keyboard. mapKey() later turns a mac key code into a usage, looks that up in the first
 * service's list and turns the result back into a code. It reads the stored entries without
 * checking them again, so a mapping has to enter through setMapping().
 */
#include "SimDesktop/Server/Input/HidServices.h"

#include <algorithm>
#include <stdexcept>

namespace SimDesktop {

namespace {

// HID usages (page 7 << 32 | usage) and the mac key codes they produce.
constexpr std::pair<std::uint64_t, std::uint32_t> UsageCodes[] = {
    {0x700000039, 57}, {0x7000000E0, 59}, {0x7000000E1, 56}, {0x7000000E2, 58}, {0x7000000E3, 55},
    {0x7000000E4, 62}, {0x7000000E5, 60}, {0x7000000E6, 61}, {0x7000000E7, 54}, {0x700000029, 53},
    {0x70000002A, 51}, {0x70000002B, 48}, {0x700000028, 36}, {0x70000002C, 49},
};

// The JSON value must hold an unsigned integer: 30064771129 (0x700000039) parsed from text does,
// while a negative number, a fraction or a string is refused.
std::uint64_t usageField(const nlohmann::json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_unsigned())
        throw std::invalid_argument(std::string("every entry needs ") + key + " as an unsigned integer");
    return it->get<std::uint64_t>();
}

} // namespace

// Being added first makes this keyboard the front of services_, the place where mapKey() looks for
// the mapping to apply.
HidServices::HidServices() {
    add({{"Product", "Apple Internal Keyboard / Trackpad"},
         {"VendorID", 1452},
         {"ProductID", 834},
         {"Built-In", true},
         {"Transport", "SPI"},
         {"Manufacturer", "Apple Inc."},
         {"UniqueID", 4294969143ULL},
         {"PrimaryUsagePage", 1},
         {"PrimaryUsage", 6}},
        true);
}

std::optional<std::uint32_t> HidServices::macCodeOfUsage(std::uint64_t usage) {
    for (const auto &[u, code] : UsageCodes)
        if (u == usage)
            return code;
    return std::nullopt;
}

std::optional<std::uint64_t> HidServices::usageOfMacCode(std::uint32_t macCode) {
    for (const auto &[u, code] : UsageCodes)
        if (code == macCode)
            return u;
    return std::nullopt;
}

nlohmann::json HidServices::mappings() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &s : services_)
        if (s.keyboard)
            out.push_back({{"registryId", s.registryId}, {"mapping", s.mapping}});
    return out;
}

void HidServices::setMapping(const nlohmann::json &list, std::optional<std::uint64_t> registryId) {
    if (!list.is_array())
        throw std::invalid_argument("UserKeyMapping must be an array");
    // The checked copy is built aside, so a bad entry throws before any keyboard has changed. Keys
    // other than the two usages are dropped.
    nlohmann::json clean = nlohmann::json::array();
    for (const auto &entry : list) {
        if (!entry.is_object())
            throw std::invalid_argument("UserKeyMapping entries must be dictionaries");
        clean.push_back(
            {{"HIDKeyboardModifierMappingSrc", usageField(entry, "HIDKeyboardModifierMappingSrc")},
             {"HIDKeyboardModifierMappingDst", usageField(entry, "HIDKeyboardModifierMappingDst")}});
    }
    bool found = false;
    for (auto &s : services_)
        if (s.keyboard && (!registryId || s.registryId == *registryId)) {
            s.mapping = clean;
            found = true;
        }
    // Only a given id can fail here, and then nothing was changed. Without an id, a session that
    // has no keyboard is no error.
    if (registryId && !found)
        throw std::out_of_range("no keyboard service " + std::to_string(*registryId));
}

void HidServices::reset() {
    for (auto &s : services_)
        s.mapping = nlohmann::json::array();
}

// An empty filter matches every service, since there is no key left to differ.
nlohmann::json HidServices::list(const nlohmann::json &filter) const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &s : services_) {
        bool match = true;
        for (const auto &[key, value] : filter.items()) {
            auto it = s.properties.find(key);
            if (it == s.properties.end() || *it != value) {
                match = false;
                break;
            }
        }
        if (match) {
            nlohmann::json entry = s.properties;
            // The id is put into the copy after matching, so a filter is compared with the stored
            // properties alone.
            entry["RegistryID"] = s.registryId;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::uint64_t HidServices::add(nlohmann::json properties, bool keyboard, std::uint64_t owner) {
    if (!properties.is_object())
        throw std::invalid_argument("service properties must be an object");
    Service s;
    // Ids only count up, so the id of a removed service is not given out again.
    s.registryId = nextId_++;
    s.properties = std::move(properties);
    s.keyboard = keyboard;
    s.owner = owner;
    services_.push_back(std::move(s));
    return services_.back().registryId;
}

bool HidServices::remove(std::uint64_t registryId) {
    auto it = std::find_if(services_.begin(), services_.end(),
                           [&](const Service &s) { return s.registryId == registryId; });
    if (it == services_.end())
        return false;
    services_.erase(it);
    return true;
}

void HidServices::removeOwnedBy(std::uint64_t owner) {
    // Owner 0 marks hardware; the first test keeps a call with 0 from removing the built-in
    // keyboard.
    std::erase_if(services_, [&](const Service &s) { return s.owner != 0 && s.owner == owner; });
}

// With a mapping from 0x700000039 to 0x7000000E0, code 57 becomes the first usage, matches the
// entry and comes back as 59. The first matching entry wins, and its result is not mapped again. A
// destination without a code in the table leaves the key as it was.
std::uint32_t HidServices::mapKey(std::uint32_t macCode) const {
    const auto usage = usageOfMacCode(macCode);
    if (!usage || services_.empty() || !services_.front().keyboard)
        return macCode;
    for (const auto &entry : services_.front().mapping)
        if (entry["HIDKeyboardModifierMappingSrc"].get<std::uint64_t>() == *usage)
            return macCodeOfUsage(entry["HIDKeyboardModifierMappingDst"].get<std::uint64_t>())
                .value_or(macCode);
    return macCode;
}

} // namespace SimDesktop
