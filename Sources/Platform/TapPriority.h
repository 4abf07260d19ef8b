#pragma once

#include "Platform/Desktop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace Platform {

// Keeps an active key filter of this process ahead of other processes' at the HID tap point, for
// each key tap of the program (the switcher's and the keyboard's): a foreign active filter listed
// ahead of ours sees the keys first and may swallow them. Every "tap added" notice runs the check on
// the main thread; when an enabled active HID filter of another process that wants any of our keys
// stands ahead of our tap, the owner rebuilds its tap, which puts it back at the head.
//
// Each rebuild posts a new notice, and another process that also keeps itself at the head (a second
// copy of the program, a verification mode) answers with its own rebuild: without a limit the two
// would rebuild each other's taps forever. So at most one rebuild a second (a check that comes
// sooner runs again once the second has passed), and after three within a minute none until the
// oldest of them is a minute old; the owner's health check keeps its tap working meanwhile.
//
// Threading: main thread only. The notice's observer and a waiting retry hold the priority weakly;
// the owner's callbacks are its own to hold weakly.
class TapPriority {
public:
    static constexpr const char *tapAddedNotification = "com.apple.coregraphics.eventTapAdded";

    // How often a tap may be rebuilt. A value: every time is given by the caller (uptime seconds).
    class RebuildLimit {
    public:
        static constexpr double spacing = 1.0;
        static constexpr double window = 60.0;
        static constexpr int perWindow = 3;

        enum class Answer { rebuild, later, suspended };

        // Whether a rebuild may happen at `now`; `rebuild` is counted as done.
        Answer ask(double now);
        // When a deferred rebuild may be tried again.
        double nextAllowed() const;

    private:
        std::deque<double> rebuilds_;
    };

    // What the owner does for its place.
    struct Owner {
        // Whether it holds a tap now: without one there is nothing to keep ahead.
        std::function<bool()> holdsTap;
        // Removes its tap and installs a new one, at the head.
        std::function<void()> rebuild;
        // A rebuild was held back for the rest of the limit's minute.
        std::function<void()> suspended;
    };

    // The owner's tap is the first HID tap of this process whose mask is exactly `ownMask`; a
    // foreign tap counts when it wants any of `interest`.
    TapPriority(Desktop &desktop, std::uint64_t ownMask, std::uint64_t interest);
    ~TapPriority();
    TapPriority(const TapPriority &) = delete;
    TapPriority &operator=(const TapPriority &) = delete;

    // Answers the notices for `owner` from now on; while it does, a second call changes nothing.
    void start(Owner owner);
    // Stops answering them; a waiting retry finds no owner.
    void stop();
    // The check a notice runs.
    void check();

    // Whether an enabled active HID filter of another process that wants any of `interest` is listed
    // ahead of the first HID tap of this process whose mask is exactly `ownMask`.
    static bool foreignTapAhead(Desktop &desktop, std::uint64_t ownMask, std::uint64_t interest);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace Platform
