/*
 * Watches for newly added event taps and has the owner rebuild its own when a foreign filter
 * stands ahead of it. A notice hops to the main thread and runs the shared check, which scans the
 * tap list, asks the limit and then rebuilds, reports a suspension or arms one timer that checks
 * again. The state lives in a shared object that notices and timers hold weakly, so a late one
 * does nothing after the priority is destroyed.
 */
#include "Platform/TapPriority.h"

#include "Platform/RunLoop.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace Platform {

struct TapPriority::Shared : std::enable_shared_from_this<Shared> {
    Shared(Desktop &desktop, std::uint64_t ownMask, std::uint64_t interest)
        : desktop(desktop), ownMask(ownMask), interest(interest) {}

    void check();
    void retryWhenAllowed();

    Desktop &desktop;
    const std::uint64_t ownMask;
    const std::uint64_t interest;
    // Empty while stopped; a check that was already queued then returns at once.
    std::optional<Owner> owner;
    RebuildLimit limit;
    // Set from arming the timer until it fires. Stopping does not clear it, so after a quick
    // restart the pending timer still serves.
    bool retryWaiting = false;
};

TapPriority::RebuildLimit::Answer TapPriority::RebuildLimit::ask(double now) {
    // An entry exactly 60 s old is dropped: with rebuilds at 0, 5 and 10, a check at 59 is
    // suspended, while one at 60 finds two entries left and may rebuild.
    while (!rebuilds_.empty() && now - rebuilds_.front() >= window)
        rebuilds_.pop_front();
    // Tested before the spacing, so a check 0.4 s after the third rebuild answers `suspended` and
    // arms no timer.
    if (static_cast<int>(rebuilds_.size()) >= perWindow)
        return Answer::suspended;
    if (!rebuilds_.empty() && now - rebuilds_.back() < spacing)
        return Answer::later;
    // Counted before the owner acts, so the notice its rebuild causes already finds this entry.
    rebuilds_.push_back(now);
    return Answer::rebuild;
}

double TapPriority::RebuildLimit::nextAllowed() const {
    // Covers the spacing only; the minute's limit is applied when the retry asks again.
    return rebuilds_.empty() ? 0 : rebuilds_.back() + spacing;
}

TapPriority::TapPriority(Desktop &desktop, std::uint64_t ownMask, std::uint64_t interest)
    : shared_(std::make_shared<Shared>(desktop, ownMask, interest)) {}

TapPriority::~TapPriority() {
    stop();
}

void TapPriority::start(Owner owner) {
    if (shared_->owner)
        return;
    shared_->owner = std::move(owner);
    std::weak_ptr<Shared> weak = shared_;
    // The notice arrives on the desktop connection's thread; the check runs where the taps live.
    shared_->desktop.notifications().addObserver(shared_.get(), tapAddedNotification,
                                                 [weak](const std::string &) {
                                                     RunLoop::performOnMain([weak] {
                                                         if (auto shared = weak.lock())
                                                             shared->check();
                                                     });
                                                 });
}

void TapPriority::stop() {
    if (!shared_->owner)
        return;
    // The limit's history stays, so stopping and starting again gains no extra rebuilds.
    shared_->owner.reset();
    shared_->desktop.notifications().removeObserver(shared_.get(), tapAddedNotification);
}

void TapPriority::check() {
    shared_->check();
}

void TapPriority::Shared::check() {
    // The tap list is read last, only for an owner that holds a tap; an unset `holdsTap` counts as
    // holding none.
    if (!owner || !owner->holdsTap || !owner->holdsTap() || !foreignTapAhead(desktop, ownMask, interest))
        return;
    // Copies: a callback may stop the priority, which lets go of the owner's own.
    const Owner current = *owner;
    // Asked only once a foreign tap is found, because a `rebuild` answer uses up one of the three
    // places in the window.
    switch (limit.ask(desktop.clock().uptime())) {
    case RebuildLimit::Answer::suspended:
        if (current.suspended)
            current.suspended();
        return;
    case RebuildLimit::Answer::later:
        retryWhenAllowed();
        return;
    case RebuildLimit::Answer::rebuild:
        if (current.rebuild)
            current.rebuild();
        return;
    }
}

void TapPriority::Shared::retryWhenAllowed() {
    if (retryWaiting)
        return;
    retryWaiting = true;
    // Rounded up: 600.4 ms left become 601, since a timer firing early would only be told `later`
    // again.
    const auto wait = std::chrono::milliseconds(
        static_cast<long long>(std::ceil((limit.nextAllowed() - desktop.clock().uptime()) * 1000)));
    std::weak_ptr<Shared> weak = weak_from_this();
    // The second may have run out since the limit was asked, which makes the wait zero or
    // negative; it is raised to 1 ms.
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(1)), RunLoop::main().context(), [weak] {
        if (auto shared = weak.lock()) {
            // Cleared before the check, which may have to arm the next timer.
            shared->retryWaiting = false;
            shared->check();
        }
    });
}

bool TapPriority::foreignTapAhead(Desktop &desktop, std::uint64_t ownMask, std::uint64_t interest) {
    const auto count = desktop.events().tapCount();
    if (!count || *count == 0)
        return false;
    const auto list = desktop.events().tapList(*count);
    if (!list)
        return false;
    const auto current = desktop.workspace().currentApplication();
    const pid_t own = current ? current->processIdentifier() : 0;
    // The exact mask tells this tap from the program's other HID taps, which share its process.
    const auto mine = std::find_if(list->begin(), list->end(), [own, ownMask](const TapInfo &info) {
        return info.tapPoint == SystemValues::TapPoint::HID && info.tappingProcess == own &&
               info.eventsOfInterest == ownMask;
    });
    if (mine == list->end())
        return false;
    // Searches only the entries before ours; one shared bit between a tap's mask and `interest` is
    // enough.
    return std::any_of(list->begin(), mine, [own, interest](const TapInfo &info) {
        return info.enabled && info.tapPoint == SystemValues::TapPoint::HID &&
               info.options == SystemValues::TapOptions::Default && info.tappingProcess != own &&
               (info.eventsOfInterest & interest) != 0;
    });
}

} // namespace Platform
