#include "Tavrin/Trackpad/TrackpadFrameQueue.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Tavrin {

TrackpadFrameQueue &TrackpadFrameQueue::shared() {
    static TrackpadFrameQueue queue;
    return queue;
}

TrackpadFrameQueue::TrackpadFrameQueue() : descriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TrackpadFrameQueue::~TrackpadFrameQueue() {
    if (descriptor_ >= 0)
        close(descriptor_);
}

void TrackpadFrameQueue::receiveFrame(std::uintptr_t device, const TavrinPoint *points, std::int32_t count,
                                      double) {
    // The framework's timestamp is not used: the main thread reads the uptime when the frame is
    // taken, one clock with every timer there.
    if (points && count >= 0)
        shared().push(device, points, std::min(static_cast<std::size_t>(count), maximumTouches));
}

void TrackpadFrameQueue::push(std::uintptr_t device, const TavrinPoint *points, std::size_t count) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (size_ == capacity) {
            ++dropped_;
            return;
        }
        Frame &frame = ring_[(head_ + size_) % capacity];
        frame.device = device;
        frame.count = count;
        for (std::size_t i = 0; i < count; ++i)
            frame.touches[i] = {points[i].id, points[i].x, points[i].y};
        wasEmpty = size_++ == 0;
    }
    // Only the first frame into an empty ring wakes: the main thread takes until the ring is
    // empty, so later ones are taken in the same turn.
    if (wasEmpty)
        wake();
}

void TrackpadFrameQueue::acknowledge() {
    std::uint64_t value = 0;
    [[maybe_unused]] const auto read = ::read(descriptor_, &value, sizeof value);
}

bool TrackpadFrameQueue::take(Frame &frame) {
    std::lock_guard lock(mutex_);
    if (size_ == 0)
        return false;
    frame = ring_[head_];
    head_ = (head_ + 1) % capacity;
    --size_;
    return true;
}

void TrackpadFrameQueue::discard() {
    acknowledge();
    std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
}

std::uint64_t TrackpadFrameQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void TrackpadFrameQueue::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(descriptor_, &one, sizeof one);
}

} // namespace Tavrin
