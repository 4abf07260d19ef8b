#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// One input value from a HID manager's matched element.
struct HidValue {
    std::int32_t result = 0; // IOReturn of the value
    std::uint32_t usagePage = 0;
    std::uint32_t usage = 0;
    std::int64_t value = 0;             // 0 = release
    std::optional<std::string> product; // the device's "Product", when it has one
};

// The properties a virtual HID device is created with.
struct VirtualHidProperties {
    std::vector<std::uint8_t> descriptor;
    std::uint32_t vendorID = 0;
    std::uint32_t productID = 0;
    std::string product;
    std::string manufacturer;
    std::string uniqueID;
    std::vector<std::string> extraTrueProperties; // extra properties, each the Boolean true
};

// A virtual HID device this process created. It is released with the object.
class VirtualHidDevice {
public:
    virtual ~VirtualHidDevice() = default;
    // False until the system activated the device.
    virtual bool isReady() const = 0;
    // Queues one input report (FIFO per device); `done(true)` once it entered the event stream,
    // `done(false)` when it could not be dispatched. `done` runs on the main thread.
    virtual void dispatchInputReport(std::vector<std::uint8_t> report, std::uint64_t timestampNs,
                                     std::function<void(bool dispatched)> done) = 0;
};

// A HID manager matching every device's element of one usage page and usage.
class HidManager {
public:
    virtual ~HidManager() = default;
};

// The HID system: virtual devices and managers.
class Hid {
public:
    virtual ~Hid() = default;
    // Null when virtual devices are unavailable (before macOS 15) or the system refuses one.
    // `ready` runs on the main thread once the device is active.
    virtual std::unique_ptr<VirtualHidDevice> createVirtualDevice(const VirtualHidProperties &properties,
                                                                  std::function<void()> ready) = 0;
    // Opens without seizing. On success `manager` is set and `callback` gets every value on the
    // main thread until the manager is released (unregister, unschedule, close). Returns the IOReturn.
    virtual std::int32_t openManager(std::uint32_t usagePage, std::uint32_t usage,
                                     std::function<void(const HidValue &)> callback,
                                     std::unique_ptr<HidManager> &manager) = 0;
};

} // namespace Platform
