#pragma once

#include "Platform/Hid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;

// The HID system within the fake. Virtual devices are recorded with their properties and reports;
// the system activates a device (and answers a report) on the desktop's next settle, unless told
// to refuse devices, hold activation or drop reports. Managers are matched by usage page and
// usage; `send` feeds a value to every live matching manager on the next settle. Main thread only.
class FakeHid : public Platform::Hid {
public:
    explicit FakeHid(FakeDesktop &desktop) : desktop_(desktop) {}

    std::unique_ptr<Platform::VirtualHidDevice>
    createVirtualDevice(const Platform::VirtualHidProperties &properties,
                        std::function<void()> ready) override;
    std::int32_t openManager(std::uint32_t usagePage, std::uint32_t usage,
                             std::function<void(const Platform::HidValue &)> callback,
                             std::unique_ptr<Platform::HidManager> &manager) override;

    // What a created device holds; it outlives the device object (`released` tells).
    struct DeviceRecord {
        Platform::VirtualHidProperties properties;
        bool ready = false;
        bool released = false;
        std::vector<std::vector<std::uint8_t>> reports; // dispatched, in order
        std::vector<std::uint64_t> timestamps;
    };

    // ---- scripting ----
    // Creation answers null (no virtual devices on this system, or refused).
    void setRefusesDevices(bool refuses) { refusesDevices_ = refuses; }
    // Devices stay inactive until `activate`.
    void setHoldsActivation(bool holds) { holdsActivation_ = holds; }
    void activate(std::size_t device);
    // The next `count` reports are answered "not dispatched".
    void dropNextReports(int count) { dropReports_ = count; }
    // The next manager opening answers this IOReturn and gets no manager.
    void failNextOpen(std::int32_t ioReturn) { openFailure_ = ioReturn; }
    // A value (press: non-zero, release: 0) to every live manager matching its usage page and usage.
    void send(const Platform::HidValue &value);

    const std::vector<std::shared_ptr<DeviceRecord>> &devices() const { return devices_; }
    int liveManagers() const;

private:
    struct Manager {
        std::uint32_t usagePage = 0;
        std::uint32_t usage = 0;
        std::function<void(const Platform::HidValue &)> callback;
        std::weak_ptr<bool> alive;
    };

    FakeDesktop &desktop_;
    bool refusesDevices_ = false;
    bool holdsActivation_ = false;
    int dropReports_ = 0;
    std::optional<std::int32_t> openFailure_;
    std::vector<std::shared_ptr<DeviceRecord>> devices_;
    std::vector<std::function<void()>> readyCallbacks_; // by device index
    std::vector<Manager> managers_;
};

} // namespace PlatformFakes
