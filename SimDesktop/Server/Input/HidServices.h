#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

// The HID services of the session as `hidutil` sees them: keyboards (the built-in one, ones a test
// adds) and other devices, each with its registry id, its matching properties and, for keyboards,
// its own UserKeyMapping. Injected hardware keys pass the built-in keyboard's mapping.
class HidServices {
public:
    HidServices();

    struct Service {
        std::uint64_t registryId = 0;
        nlohmann::json properties; // Product (optional), VendorID, ProductID, Built-In, Transport, …
        bool keyboard = false;
        nlohmann::json mapping = nlohmann::json::array(); // [{HIDKeyboardModifierMappingSrc, …Dst}]
        std::uint64_t owner = 0; // connection token of a virtual device's creator, 0 for hardware
    };

    const std::vector<Service> &services() const { return services_; }
    // Every keyboard's registry id and mapping, in registry order.
    nlohmann::json mappings() const;
    // Throws std::invalid_argument for a malformed list; sets every keyboard, or the one given.
    void setMapping(const nlohmann::json &list, std::optional<std::uint64_t> registryId = std::nullopt);
    // A "HID service reset": every keyboard loses its mapping.
    void reset();
    // Services whose properties equal every key of `filter`.
    nlohmann::json list(const nlohmann::json &filter) const;
    std::uint64_t add(nlohmann::json properties, bool keyboard, std::uint64_t owner = 0);
    bool remove(std::uint64_t registryId);
    void removeOwnedBy(std::uint64_t owner);

    // The mac key code a hardware key of the built-in keyboard produces under its mapping.
    std::uint32_t mapKey(std::uint32_t macCode) const;

    static std::optional<std::uint32_t> macCodeOfUsage(std::uint64_t usage);
    static std::optional<std::uint64_t> usageOfMacCode(std::uint32_t macCode);

private:
    std::vector<Service> services_;
    std::uint64_t nextId_ = 0x100000a01;
};

} // namespace SimDesktop
