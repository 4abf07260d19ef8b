/*
 * Records virtual devices and feeds values to managers, with answers and callbacks going through
 * the desktop's queue. Each device object shares its record with the fake, so a test can still
 * read the reports after the object is gone. Activation marks the record ready, and reports are
 * accepted from then on. A manager object owns a token that the fake holds weakly; once it
 * expires, values no longer reach that manager's callback.
 */
#include "Platform/Fakes/FakeHid.h"

#include "Platform/Fakes/FakeDesktop.h"

#include <algorithm>

namespace PlatformFakes {

namespace {

class Device : public Platform::VirtualHidDevice {
public:
    Device(std::shared_ptr<FakeHid::DeviceRecord> record, std::function<bool()> drop,
           std::function<void(std::function<void()>)> enqueue)
        : record_(std::move(record)), drop_(std::move(drop)), enqueue_(std::move(enqueue)) {}
    ~Device() override { record_->released = true; }

    bool isReady() const override { return record_->ready; }
    void dispatchInputReport(std::vector<std::uint8_t> report, std::uint64_t timestampNs,
                             std::function<void(bool)> done) override {
        // Readiness is tested first, so a report to an inactive device does not use up a scripted
        // drop. With a count of 2, the next two reports to ready devices are answered false and
        // the third is recorded.
        const bool dispatched = record_->ready && !drop_();
        if (dispatched) {
            record_->reports.push_back(std::move(report));
            record_->timestamps.push_back(timestampNs);
        }
        if (done)
            enqueue_([done = std::move(done), dispatched] { done(dispatched); });
    }

private:
    std::shared_ptr<FakeHid::DeviceRecord> record_;
    std::function<bool()> drop_;
    std::function<void(std::function<void()>)> enqueue_;
};

class LiveManager : public Platform::HidManager {
public:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<Platform::VirtualHidDevice>
FakeHid::createVirtualDevice(const Platform::VirtualHidProperties &properties, std::function<void()> ready) {
    if (refusesDevices_)
        return nullptr;
    auto record = std::make_shared<DeviceRecord>();
    record->properties = properties;
    devices_.push_back(record);
    readyCallbacks_.push_back(std::move(ready));
    // Record and callback must both be stored by now, since activation finds them under the same
    // index.
    if (!holdsActivation_)
        activate(devices_.size() - 1);
    return std::make_unique<Device>(
        record,
        [this] {
            if (dropReports_ <= 0)
                return false;
            --dropReports_;
            return true;
        },
        [this](std::function<void()> work) { desktop_.enqueue(std::move(work)); });
}

void FakeHid::activate(std::size_t device) {
    std::weak_ptr<DeviceRecord> record = devices_.at(device);
    desktop_.enqueue([record, ready = readyCallbacks_.at(device)] {
        auto live = record.lock();
        // Checked when the work runs: a device released in the meantime stays inactive, and a
        // second activation does not call `ready` again.
        if (!live || live->released || live->ready)
            return;
        live->ready = true;
        if (ready)
            ready();
    });
}

std::int32_t FakeHid::openManager(std::uint32_t usagePage, std::uint32_t usage,
                                  std::function<void(const Platform::HidValue &)> callback,
                                  std::unique_ptr<Platform::HidManager> &manager) {
    if (openFailure_) {
        const std::int32_t failure = *openFailure_;
        // Used up by this opening; `manager` is left untouched.
        openFailure_.reset();
        return failure;
    }
    auto made = std::make_unique<LiveManager>();
    managers_.push_back({usagePage, usage, std::move(callback), made->alive});
    manager = std::move(made);
    return 0;
}

void FakeHid::send(const Platform::HidValue &value) {
    std::erase_if(managers_, [](const Manager &m) { return m.alive.expired(); });
    for (const Manager &m : managers_)
        if (m.usagePage == value.usagePage && m.usage == value.usage)
            desktop_.enqueue([alive = m.alive, callback = m.callback, value] {
                // The manager may have gone between queueing and this call.
                if (!alive.expired())
                    callback(value);
            });
}

int FakeHid::liveManagers() const {
    return static_cast<int>(std::count_if(managers_.begin(), managers_.end(),
                                          [](const Manager &m) { return !m.alive.expired(); }));
}

} // namespace PlatformFakes
