#pragma once

#include "Trelkit/Touch.h"
#include "Vessprin/Bridge.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace Tavrin {

// The hand-off of contact frames from the multitouch framework's thread to the main thread. The
// bridge's sink (`receiveFrame`) converts the records into touches and copies them into a fixed
// ring; the first frame into an empty ring wakes the main thread through an event descriptor,
// which drains every queued frame in order. Neither side allocates: a warm stream of frames
// costs a lock, a copy and, per wake, one descriptor write and read.
//
// When the main thread falls a whole ring behind, the newest frames are dropped (and counted):
// the engines see a gap, as after a stall, rather than the framework's thread blocking.
//
// Threading: `receiveFrame` from any thread; `take`, `discard` and the descriptor's reading on
// the main thread.
class TrackpadFrameQueue {
public:
    static constexpr std::size_t capacity = 256; // about 2 s of one device at 120 Hz
    static constexpr std::size_t maximumTouches = 32;

    struct Frame {
        std::uintptr_t device = 0;
        std::size_t count = 0;
        std::array<Trelkit::Touch, maximumTouches> touches;
        std::span<const Trelkit::Touch> points() const { return {touches.data(), count}; }
    };

    static TrackpadFrameQueue &shared();
    // The sink handed to `tavrin_start`; a null record pointer is ignored.
    static void receiveFrame(std::uintptr_t device, const TavrinPoint *points, std::int32_t count,
                             double timestamp);

    // Becomes readable when frames wait. The reader acknowledges first, then takes until none is
    // left, so no frame waits without a wake.
    int descriptor() const { return descriptor_; }
    void acknowledge();
    // The oldest waiting frame into `frame`; false when none waits.
    bool take(Frame &frame);
    void discard();
    std::uint64_t dropped() const;

    TrackpadFrameQueue(const TrackpadFrameQueue &) = delete;
    TrackpadFrameQueue &operator=(const TrackpadFrameQueue &) = delete;

private:
    TrackpadFrameQueue();
    ~TrackpadFrameQueue();
    void push(std::uintptr_t device, const TavrinPoint *points, std::size_t count);
    void wake();

    int descriptor_ = -1;
    mutable std::mutex mutex_;
    std::array<Frame, capacity> ring_;
    std::size_t head_ = 0; // the oldest frame
    std::size_t size_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace Tavrin
