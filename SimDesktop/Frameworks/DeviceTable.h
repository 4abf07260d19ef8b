#pragma once

#include "SimDesktop/Frameworks/MultitouchSupport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A device handle: the object clients hold. Its fields other than the header and the retain
// count belong to the DeviceTable and are guarded by its lock.
struct MTDevice {
    MTObject base;
    std::atomic<int32_t> retainCount{1};
    int32_t first = 0;
    int32_t second = 0;
    bool dimensionsFail = false;
    bool present = true;
    bool started = false;
    int32_t frameNumber = 0;
    std::vector<MTContactFrameCallback> callbacks;
};

namespace SimDesktop::Frameworks {

// The devices of the process and the delivery of their frames. Frames come from a source (the
// in-process control functions, and the session's server through SessionFeed) and reach the
// registered callbacks on the table's own thread, in the order they were sent.
class DeviceTable {
public:
    static DeviceTable &shared();
    ~DeviceTable();

    // Sources.
    MTDeviceRef plug(int32_t first, int32_t second, bool dimensionsFail); // +1 for the caller
    // Unless `wait` is false, returns once no callback runs for the device.
    void unplug(MTDeviceRef device, bool wait = true);
    void unplugAll();
    void send(MTDeviceRef device, std::vector<unsigned char> records, bool nullRecords, int32_t count,
              double timestamp);
    void setListUnavailable(bool unavailable);
    void flush();

    // The framework's entry points.
    MTListRef createList();
    void registerCallback(MTDeviceRef device, MTContactFrameCallback callback);
    void unregisterCallback(MTDeviceRef device, MTContactFrameCallback callback);
    int32_t start(MTDeviceRef device);
    int32_t stop(MTDeviceRef device);
    int32_t dimensions(MTDeviceRef device, int32_t *first, int32_t *second);

private:
    struct Frame {
        MTDeviceRef device; // retained while queued
        std::vector<unsigned char> records;
        bool nullRecords;
        int32_t count;
        double timestamp;
    };

    DeviceTable() = default;
    void deliverLoop();
    void deliver(std::unique_lock<std::mutex> &lock, const Frame &frame);
    // Waits until no callback runs for the device (and this callback, when given), unless the
    // caller is that callback itself.
    void waitForDelivery(std::unique_lock<std::mutex> &lock, MTDeviceRef device,
                         MTContactFrameCallback callback);

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable progress_;
    std::vector<MTDeviceRef> plugged_; // each holds a reference
    std::deque<Frame> queue_;
    bool listUnavailable_ = false;
    bool stopping_ = false;
    MTDeviceRef deliveringDevice_ = nullptr;
    MTContactFrameCallback deliveringCallback_ = nullptr;
    std::thread worker_;
};

} // namespace SimDesktop::Frameworks
