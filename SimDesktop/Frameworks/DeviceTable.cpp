/*
 * Keeps the process's reference-counted devices and plays queued contact frames to their callbacks
 * on one worker thread. send queues a frame, deliverLoop takes it out, and deliver calls the
 * device's callbacks if it is still plugged and started. One mutex guards the table and the device
 * state, but it is released around each callback, so a callback may call back into the table.
 * Stopping, unregistering and, by default, unplugging wait for a running callback to end, except
 * when called on the worker itself, which would otherwise wait forever.
 */
#include "SimDesktop/Frameworks/DeviceTable.h"

#include <algorithm>

namespace SimDesktop::Frameworks {

namespace {

void retainDevice(void *object) {
    static_cast<MTDevice *>(object)->retainCount.fetch_add(1);
}

void releaseDevice(void *object) {
    auto *device = static_cast<MTDevice *>(object);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (device->retainCount.fetch_sub(1) == 1)
        delete device;
}

const MTClass deviceClass = {retainDevice, releaseDevice};

} // namespace

DeviceTable &DeviceTable::shared() {
    static DeviceTable table;
    return table;
}

// The lock is let go before the join because the worker needs it to see stopping_ and leave.
// Frames still queued are not delivered, only their references given back.
DeviceTable::~DeviceTable() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    if (worker_.joinable())
        worker_.join();
    for (const Frame &frame : queue_)
        MTRelease(frame.device);
    for (MTDeviceRef device : plugged_)
        MTRelease(device);
}

MTDeviceRef DeviceTable::plug(int32_t first, int32_t second, bool dimensionsFail) {
    auto *device = new MTDevice;
    device->base.isa = &deviceClass;
    device->first = first;
    device->second = second;
    device->dimensionsFail = dimensionsFail;
    std::lock_guard lock(mutex_);
    // The count starts at 1 for the caller; the table's own reference makes it 2.
    plugged_.push_back(static_cast<MTDeviceRef>(MTRetain(device)));
    return device;
}

// A device that is no longer listed is left alone, so a second call does not drop the table's
// reference twice. Frames still queued hold their own references, and deliver discards them once
// present is false.
void DeviceTable::unplug(MTDeviceRef device, bool wait) {
    std::unique_lock lock(mutex_);
    const auto it = std::find(plugged_.begin(), plugged_.end(), device);
    if (it == plugged_.end())
        return;
    plugged_.erase(it);
    device->present = false;
    if (wait)
        waitForDelivery(lock, device, nullptr);
    lock.unlock();
    MTRelease(device);
}

// Works on a copy because unplug takes the same lock and erases from plugged_.
void DeviceTable::unplugAll() {
    std::vector<MTDeviceRef> devices;
    {
        std::lock_guard lock(mutex_);
        devices = plugged_;
        listUnavailable_ = false;
    }
    for (MTDeviceRef device : devices)
        unplug(device);
}

void DeviceTable::send(MTDeviceRef device, std::vector<unsigned char> records, bool nullRecords,
                       int32_t count, double timestamp) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    // The thread starts with the first frame, so a process that never sends one has no worker.
    if (!worker_.joinable())
        worker_ = std::thread([this] { deliverLoop(); });
    queue_.push_back(
        {static_cast<MTDeviceRef>(MTRetain(device)), std::move(records), nullRecords, count, timestamp});
    work_.notify_one();
}

void DeviceTable::setListUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    listUnavailable_ = unavailable;
}

void DeviceTable::flush() {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == worker_.get_id())
        return; // a callback cannot wait for itself
    // The queue can be empty while its last frame is still being delivered, hence the second
    // condition.
    progress_.wait(lock, [this] { return queue_.empty() && !deliveringDevice_; });
}

void DeviceTable::deliverLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        const Frame frame = std::move(queue_.front());
        queue_.pop_front();
        deliver(lock, frame);
        // The frame's reference kept the device alive during delivery; dropping it may delete a
        // device unplugged meanwhile.
        lock.unlock();
        MTRelease(frame.device);
        lock.lock();
        // Also wakes flush after a frame that reached no callback, where deliver did not notify.
        progress_.notify_all();
    }
}

void DeviceTable::deliver(std::unique_lock<std::mutex> &lock, const Frame &frame) {
    MTDevice *device = frame.device;
    if (!device->present || !device->started)
        return;
    // Discarded frames do not advance the number: the first one accepted is 1, and a stop and
    // restart continues the count.
    const int32_t number = ++device->frameNumber;
    // A copy, since the list may change while the lock is released. A callback added during this
    // frame is first called for the next one.
    const std::vector<MTContactFrameCallback> callbacks = device->callbacks;
    for (const MTContactFrameCallback callback : callbacks) {
        // Stop or unregister may have come while an earlier callback ran.
        const auto &current = device->callbacks;
        if (!device->present || !device->started ||
            std::find(current.begin(), current.end(), callback) == current.end())
            continue;
        deliveringDevice_ = device;
        deliveringCallback_ = callback;
        lock.unlock();
        callback(device, frame.nullRecords ? nullptr : frame.records.data(), frame.count, frame.timestamp,
                 number);
        // The lock is then held until the next callback starts, so a waiter cannot mistake the gap
        // between two callbacks for the end of the frame.
        lock.lock();
        deliveringDevice_ = nullptr;
        deliveringCallback_ = nullptr;
        progress_.notify_all();
    }
}

void DeviceTable::waitForDelivery(std::unique_lock<std::mutex> &lock, MTDeviceRef device,
                                  MTContactFrameCallback callback) {
    if (std::this_thread::get_id() == worker_.get_id())
        return;
    progress_.wait(
        lock, [&] { return deliveringDevice_ != device || (callback && deliveringCallback_ != callback); });
}

MTListRef DeviceTable::createList() {
    std::lock_guard lock(mutex_);
    if (listUnavailable_)
        return nullptr;
    MTListRef list = MTListCreateMutable();
    for (MTDeviceRef device : plugged_) {
        // A failed append gives up the whole list instead of returning only some of the devices.
        if (!list || MTListAppend(list, device) != 0) {
            MTRelease(list);
            return nullptr;
        }
    }
    return list;
}

void DeviceTable::registerCallback(MTDeviceRef device, MTContactFrameCallback callback) {
    if (!device || !callback)
        return;
    std::lock_guard lock(mutex_);
    auto &callbacks = device->callbacks;
    // Registering twice has no further effect, so the callback runs once per frame.
    if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
        callbacks.push_back(callback);
}

void DeviceTable::unregisterCallback(MTDeviceRef device, MTContactFrameCallback callback) {
    if (!device || !callback)
        return;
    std::unique_lock lock(mutex_);
    auto &callbacks = device->callbacks;
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
    waitForDelivery(lock, device, callback);
}

int32_t DeviceTable::start(MTDeviceRef device) {
    if (!device)
        return -1;
    std::lock_guard lock(mutex_);
    if (!device->present)
        return -1;
    device->started = true;
    return 0;
}

int32_t DeviceTable::stop(MTDeviceRef device) {
    if (!device)
        return -1;
    std::unique_lock lock(mutex_);
    // Queued frames stay queued; they are dropped only if their turn comes before the next start.
    device->started = false;
    waitForDelivery(lock, device, nullptr);
    return 0;
}

int32_t DeviceTable::dimensions(MTDeviceRef device, int32_t *first, int32_t *second) {
    if (!device || !first || !second)
        return -1;
    std::lock_guard lock(mutex_);
    if (device->dimensionsFail)
        return -1;
    *first = device->first;
    *second = device->second;
    return 0;
}

} // namespace SimDesktop::Frameworks
