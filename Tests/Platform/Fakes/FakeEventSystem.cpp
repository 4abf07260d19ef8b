/*
 * Simulates event taps and the posting of events. A posted or injected event becomes a queued
 * item, and route() carries it through the taps in order, each able to see, change or swallow it,
 * before recording it as delivered to the frontmost application; an event meant for one process
 * skips the taps. Disabling a tap queues a notice to its callback on the same desktop queue. The
 * create functions build events from the fake clock, pointer and layout, and return nothing while
 * a failure is scripted for their kind.
 */
#include "Platform/Fakes/FakeEventSystem.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/TapPriority.h"

#include <algorithm>

namespace PlatformFakes {

using namespace Platform;
using namespace SystemValues;
using SimDesktop::PostTarget;

namespace {
// The order in which an event meets the tap points. route() also compares their numbers, so the
// numbers must rise in this order for a Session post to skip the HID taps.
constexpr TapPoint processingOrder[] = {TapPoint::HID, TapPoint::Session, TapPoint::AnnotatedSession};
} // namespace

FakeEventSystem::FakeEventSystem(FakeDesktop &desktop, pid_t ownPid) : desktop_(desktop), ownPid_(ownPid) {}

// Callers may hold taps longer than the event system lives, so those still listed are marked
// invalid and lose their pointer to it.
FakeEventSystem::~FakeEventSystem() {
    for (auto &[point, taps] : lists_)
        for (auto &tap : taps) {
            tap->valid_ = false;
            tap->system_ = nullptr;
        }
}

std::uint64_t FakeEventSystem::now() {
    return desktop_.clock().uptimeNanoseconds();
}

std::vector<std::shared_ptr<FakeEventTap>> &FakeEventSystem::list(TapPoint point) {
    // Creates an empty list on first use, which is why the const taps() uses find() instead.
    return lists_[point];
}

// Replaces the id of 0 that callers pass with the next free one, and puts the tap first or last at
// its point. Observers of the tap-added notification hear of it on the next settle.
std::shared_ptr<FakeEventTap> FakeEventSystem::insertTap(FakeEventTap::Setup setup, TapPlacement placement,
                                                         TapCallback callback, bool attached) {
    setup.id = nextTapId_++;
    auto tap = std::make_shared<FakeEventTap>(*this, setup, std::move(callback), attached);
    auto &taps = list(setup.point);
    taps.insert(placement == TapPlacement::Head ? taps.begin() : taps.end(), tap);
    desktop_.notifications().post(TapPriority::tapAddedNotification);
    return tap;
}

std::shared_ptr<EventTap> FakeEventSystem::createTap(TapPoint point, TapPlacement placement,
                                                     TapOptions options, std::uint64_t eventsOfInterest,
                                                     TapCallback callback) {
    // Checked before the scripted failures, so an untrusted call does not use one up.
    if (!desktop_.trust().isProcessTrusted())
        return nullptr;
    if (tapCreationFailures_ > 0) {
        --tapCreationFailures_;
        return nullptr;
    }
    // The tap starts unattached. Until that changes, the first event that matches it makes route()
    // disable it as timed out.
    return insertTap({0, ownPid_, point, options, eventsOfInterest}, placement, std::move(callback), false);
}

std::shared_ptr<FakeEventTap> FakeEventSystem::addForeignTap(pid_t pid, TapPoint point,
                                                             TapPlacement placement, TapOptions options,
                                                             std::uint64_t mask, TapCallback callback) {
    // A foreign tap is attached from the start and needs neither trust nor luck with scripted
    // failures.
    return insertTap({0, pid, point, options, mask}, placement, std::move(callback), true);
}

void FakeEventSystem::remove(const FakeEventTap &tap) {
    std::erase_if(list(tap.setup().point), [&](const auto &t) { return t.get() == &tap; });
}

std::vector<std::shared_ptr<FakeEventTap>> FakeEventSystem::taps() const {
    std::vector<std::shared_ptr<FakeEventTap>> out;
    for (const TapPoint point : processingOrder)
        if (const auto it = lists_.find(point); it != lists_.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

std::vector<std::shared_ptr<FakeEventTap>> FakeEventSystem::ownTaps() const {
    auto all = taps();
    std::erase_if(all, [&](const auto &t) { return t->setup().pid != ownPid_; });
    return all;
}

std::shared_ptr<FakeEventTap> FakeEventSystem::tap(std::uint32_t id) const {
    for (const auto &t : taps())
        if (t->identifier() == id)
            return t;
    return nullptr;
}

std::optional<std::uint32_t> FakeEventSystem::tapCount() {
    // Fails without using up a scripted failure, since only tapList() counts them down. With one
    // scripted, a count and the list call after it both fail, and the next count succeeds.
    if (tapListFailures_ > 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(taps().size());
}

std::optional<std::vector<TapInfo>> FakeEventSystem::tapList(std::uint32_t maxCount) {
    if (tapListFailures_ > 0) {
        --tapListFailures_;
        return std::nullopt;
    }
    std::vector<TapInfo> out;
    for (const auto &t : taps()) {
        if (out.size() >= maxCount)
            break;
        TapInfo info;
        info.eventTapID = t->identifier();
        info.tapPoint = t->setup().point;
        info.options = t->setup().options;
        info.eventsOfInterest = t->setup().mask;
        info.tappingProcess = t->setup().pid;
        info.enabled = t->isEnabled();
        out.push_back(info);
    }
    return out;
}

void FakeEventSystem::enqueue(Item item) {
    desktop_.enqueue([this, item = std::move(item)]() mutable { route(std::move(item)); });
}

// Records the post even when it is dropped for lack of trust. Trust is read now and not when
// routing, so an event posted while trusted is still routed if trust goes before the settle.
void FakeEventSystem::post(TapPoint point, const Event &event) {
    const bool dropped = !desktop_.trust().isProcessTrusted();
    // Relies on PostTarget giving the tap points the same numbers as TapPoint.
    const auto target = static_cast<PostTarget>(point);
    {
        std::lock_guard lock(postsMutex_);
        posts_.push_back({target, 0, event, dropped});
    }
    if (!dropped)
        enqueue({target, 0, event});
}

void FakeEventSystem::postToProcess(pid_t pid, const Event &event) {
    const bool dropped = !desktop_.trust().isProcessTrusted();
    {
        std::lock_guard lock(postsMutex_);
        posts_.push_back({PostTarget::Pid, pid, event, dropped});
    }
    if (!dropped)
        enqueue({PostTarget::Pid, pid, event});
}

// Enters at the HID point with no trust check and leaves no entry in the record of posts.
void FakeEventSystem::inject(const Event &event) {
    enqueue({PostTarget::HID, 0, event});
}

// Queues the notice instead of calling the tap here, so work already waiting runs first. The weak
// pointer lets the tap go away in the meantime.
void FakeEventSystem::scheduleDisabledNotice(const std::shared_ptr<FakeEventTap> &tap) {
    std::weak_ptr<FakeEventTap> weak = tap;
    desktop_.enqueue([weak] {
        auto t = weak.lock();
        // A tap that is not attached keeps its pending notice, because returning here does not
        // clear it.
        if (!t || !t->valid_ || !t->attached_ || !t->pendingPseudo_)
            return;
        Event notice;
        notice.type = *t->pendingPseudo_;
        // Cleared before the callback, so that a new disabling made during the callback can leave
        // its own notice.
        t->pendingPseudo_.reset();
        t->seen_.push_back(notice);
        t->callback_(notice); // the verdict of a notice is ignored
    });
}

// An unknown id is ignored. Two calls before a settle give an attached tap one notice, of the
// later type: the second call overwrites the first, and the second queued item finds nothing
// pending.
void FakeEventSystem::disableTap(std::uint32_t id, std::uint32_t pseudoType) {
    auto t = tap(id);
    if (!t)
        return;
    t->enabled_ = false;
    t->pendingPseudo_ = pseudoType;
    scheduleDisabledNotice(t);
}

// The mark stays until an event reaches the tap in route(), which clears it and disables the tap.
void FakeEventSystem::timeOutNextCallback(std::uint32_t id) {
    if (auto t = tap(id))
        t->timeOutNext_ = true;
}

void FakeEventSystem::invalidateTaps(pid_t pid) {
    // taps() returns a copy, so the loop stays valid and each tap stays alive even if invalidating
    // one takes it off its list.
    for (const auto &t : taps())
        if (t->setup().pid == pid)
            t->invalidate();
}

void FakeEventSystem::route(Item item) {
    if (item.target == PostTarget::Pid) {
        deliveries_.push_back({item.event, item.pid});
        return;
    }
    Event event = item.event;
    const std::uint32_t first = static_cast<std::uint32_t>(item.target);
    for (const TapPoint point : processingOrder) {
        if (static_cast<std::uint32_t>(point) < first)
            continue;
        // A tap added by a callback at this same point first sees the next event.
        const auto snapshot = list(point); // a callback may add or remove taps
        for (const auto &tap : snapshot) {
            // Tested for each tap in turn, since an earlier callback may have disabled this one or
            // changed the event's type, and the mask is matched against the type as it is now.
            if (!tap->valid_ || !tap->enabled_ || (tap->setup().mask & eventMaskBit(event.type)) == 0 ||
                withheld(event, *tap))
                continue;
            if (!tap->attached_ || tap->timeOutNext_) {
                // Nobody reads the tap in time: the desktop gives up, the event passes unchanged.
                tap->timeOutNext_ = false;
                tap->enabled_ = false;
                tap->pendingPseudo_ = EventType::TapDisabledByTimeout;
                scheduleDisabledNotice(tap);
                continue;
            }
            // The callback works on a copy, so whatever a listen-only tap changes is thrown away.
            // What the tap has seen is recorded before the callback can alter it.
            Event atTap = event;
            tap->seen_.push_back(atTap);
            const TapVerdict verdict = tap->callback_(atTap);
            if (tap->setup().options == TapOptions::ListenOnly)
                continue;
            // A swallowed event reaches no later tap, no delivery record and no global monitor.
            if (verdict == TapVerdict::swallow)
                return;
            event = std::move(atTap);
        }
    }
    // Asked after the taps have run, so a change of frontmost application made by a callback
    // counts. A pid of 0 means there was none.
    const auto front = desktop_.workspace().frontmostApplication();
    deliveries_.push_back({event, front ? front->processIdentifier() : 0});
    desktop_.globalMonitors()->delivered(event, deliveries_.back().pid);
}

// Secure input held by this process keeps its own taps served; held by another, no tap here is
// that process's, so every tap misses the keys.
bool FakeEventSystem::withheld(const Event &event, const FakeEventTap &tap) {
    const bool key = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                     event.type == EventType::FlagsChanged;
    if (!withholdUnderSecureInput_ || !key)
        return false;
    auto &sources = desktop_.inputSources();
    // Tested first, so a hold by another process wins when this one holds secure input too.
    if (sources.othersHold)
        return true;
    return sources.ownHolds > 0 && tap.setup().pid != ownPid_;
}

std::uint64_t FakeEventSystem::flagsState(SourceState state) {
    const auto it = flags_.find(state);
    return it == flags_.end() ? 0 : it->second;
}

// Sets the count and does not add to it, so 0 cancels failures still outstanding.
void FakeEventSystem::failCreation(Creation kind, int times) {
    creationFailures_[kind] = times;
}

// Uses up one scripted failure of this kind. After failCreation(kind, 2) two calls return true and
// the third false; a kind never scripted starts at 0.
bool FakeEventSystem::consumeFailure(Creation kind) {
    auto &left = creationFailures_[kind];
    if (left <= 0)
        return false;
    --left;
    return true;
}

namespace {
// Without a source the event keeps the state it was built with.
void stampSource(Event &e, const EventSource *source) {
    if (source)
        e.setIntegerField(EventField::SourceStateID, static_cast<std::int64_t>(source->state));
}
} // namespace

std::optional<EventSource> FakeEventSystem::createSource(SourceState state) {
    if (consumeFailure(Creation::source))
        return std::nullopt;
    return EventSource{state, 0};
}

std::optional<Event> FakeEventSystem::createKeyboardEvent(const EventSource *source, std::uint16_t keyCode,
                                                          bool keyDown) {
    if (consumeFailure(Creation::keyboard))
        return std::nullopt;
    Event e = Event::keyboard(keyCode, keyDown, source ? source->userData : 0);
    e.timestamp = now();
    stampSource(e, source);
    return e;
}

std::optional<Event> FakeEventSystem::createMouseEvent(const EventSource *source, std::uint32_t type,
                                                       Point location, std::uint32_t button) {
    if (consumeFailure(Creation::mouse))
        return std::nullopt;
    Event e = Event::mouse(type, location, button, source ? source->userData : 0);
    e.timestamp = now();
    stampSource(e, source);
    return e;
}

std::optional<Event> FakeEventSystem::createScrollEvent(const EventSource *source, ScrollUnit unit,
                                                        std::int32_t wheel1, std::int32_t wheel2) {
    if (consumeFailure(Creation::scroll))
        return std::nullopt;
    Event e = Event::scroll(unit, wheel1, wheel2, source ? source->userData : 0);
    // The caller passes no location for a scroll, so the scripted pointer supplies it.
    e.location = desktop_.displays().pointer();
    e.timestamp = now();
    stampSource(e, source);
    return e;
}

std::optional<Event> FakeEventSystem::createEvent(const EventSource *source) {
    if (consumeFailure(Creation::empty))
        return std::nullopt;
    Event e = Event::empty(desktop_.displays().pointer());
    e.timestamp = now();
    stampSource(e, source);
    return e;
}

// Keeps the caller's timestamp, unlike the builders above, which read the fake clock.
std::optional<AppEvent> FakeEventSystem::createOtherEvent(std::uint32_t type, Point location,
                                                          std::uint64_t modifierFlags,
                                                          std::uint64_t timestamp, std::int64_t windowNumber,
                                                          std::int32_t subtype, std::int64_t data1,
                                                          std::int64_t data2) {
    if (consumeFailure(Creation::media))
        return std::nullopt;
    return AppEvent::otherEvent(type, location, modifierFlags, timestamp, windowNumber, subtype, data1,
                                data2);
}

std::optional<AppEvent> FakeEventSystem::appEvent(const Event &event) {
    if (consumeFailure(Creation::appEvent))
        return std::nullopt;
    // Kept in a local so the layout outlives the raw pointer passed to the conversion.
    const auto layout = desktop_.inputSources().currentKeyboardLayout();
    return AppEvent::from(event, layout.get());
}

std::vector<FakeEventSystem::Post> FakeEventSystem::posts() const {
    std::lock_guard lock(postsMutex_);
    return posts_;
}

// Leaves queued events alone, so they are still recorded when they run. A tap no longer listed
// keeps what it has seen.
void FakeEventSystem::clearRecords() {
    {
        std::lock_guard lock(postsMutex_);
        posts_.clear();
    }
    deliveries_.clear();
    for (const auto &t : taps())
        t->clearSeen();
}

} // namespace PlatformFakes
