#pragma once

#include "Platform/EventSystem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

// The program's own event taps by what they do.
enum class TapRole { applicationSwitcher, keyboard, mouseGesture, wheel };

// The order in which the program's taps see an event at one tap point: the first listed sees it
// first. The switcher's keys are taken before the keyboard's rules see them, so Command-Tab opens
// the switcher whatever rule the keyboard holds for it; the keyboard tap serves the switcher's keys
// only while the switcher's own tap is missing. The pointer taps watch different events; their
// order only has to be fixed.
inline constexpr std::array<TapRole, 4> tapOrder{TapRole::applicationSwitcher, TapRole::keyboard,
                                                 TapRole::mouseGesture, TapRole::wheel};

// Installs the program's taps so that at each tap point they stand in `tapOrder` whatever order
// they are installed in (a health check re-creating one, a wake rebuilding all). The system inserts
// only at the head or the tail of a list: a new tap goes to the head, and the program's taps of
// earlier roles at that point are then re-created at the head, nearest role first. Their owners keep
// the handle they got: it follows the tap it stands for.
//
// Threading: `createTap` on the main thread; the handles' operations from any thread.
class TapOrder {
public:
    explicit TapOrder(EventSystem &events) : events_(events) {}
    TapOrder(const TapOrder &) = delete;
    TapOrder &operator=(const TapOrder &) = delete;

    // An active or listening tap of `role`; null when the system refused it.
    std::shared_ptr<EventTap> createTap(TapRole role, SystemValues::TapPoint point,
                                        SystemValues::TapOptions options, std::uint64_t eventsOfInterest,
                                        TapCallback callback);

private:
    class Member;

    EventSystem &events_;
    std::mutex lock_;
    std::vector<std::weak_ptr<Member>> members_;
};

} // namespace Platform
