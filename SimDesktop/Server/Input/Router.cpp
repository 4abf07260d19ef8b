/*
 * Routes input events through the event taps and then delivers them to a program. post() and
 * inject() put events in a queue; pump() takes the front one through the HID, session and
 * annotated tap lists, and deliver() picks the receiver. An active tap suspends routing: pending_
 * is set until verdict(), tick() or invalidate() clears it and calls pump() again, which goes on
 * from stage_ and index_. One event is under way at a time, so order is kept. Monitors, modifier
 * state, the pointer and the media state live here too.
 */
#include "SimDesktop/Server/Input/Router.h"

#include "SimDesktop/Server/Model/Journal.h"

#include "SimDesktop/Server/Input/SecureInputHolds.h"
#include "SimDesktop/Server/Input/SessionKeyboardLayout.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/Model/Windows.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <algorithm>
#include <string_view>

namespace SimDesktop {

namespace {

// Limit on a listen-only tap's unsent output; such taps have no deadline, so this is what catches
// one that does not read.
constexpr std::size_t MaxListenOnlyBacklog = 1024;
// Kept for each process separately.
constexpr std::size_t MaxDeliveryRecords = 10000;
constexpr std::int64_t KeyF = 3; // the ANSI position

bool isKey(std::uint32_t type) {
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::FlagsChanged;
}
bool isMouseDown(std::uint32_t t) {
    return t == EventType::LeftMouseDown || t == EventType::RightMouseDown || t == EventType::OtherMouseDown;
}
bool isMouseUp(std::uint32_t t) {
    return t == EventType::LeftMouseUp || t == EventType::RightMouseUp || t == EventType::OtherMouseUp;
}
bool isDrag(std::uint32_t t) {
    return t == EventType::LeftMouseDragged || t == EventType::RightMouseDragged ||
           t == EventType::OtherMouseDragged;
}
bool isMouse(std::uint32_t t) {
    return isMouseDown(t) || isMouseUp(t) || isDrag(t) || t == EventType::MouseMoved;
}

} // namespace

std::vector<Router::TapEntry> &Router::listOf(TapPoint point) {
    // The order matches the stage numbers 0, 1 and 2 that advance() and invalidate() use.
    return point == TapPoint::HID ? hid_ : point == TapPoint::Session ? session_ : annotated_;
}

std::uint32_t Router::createTap(Connection &c, TapPoint point, TapPlacement placement, std::uint32_t options,
                                std::uint64_t mask) {
    TapEntry t;
    t.id = nextTapId_++;
    t.point = point;
    t.options = options;
    t.mask = mask;
    t.pid = c.pid;
    t.connection = c.token;
    auto &list = listOf(point);
    if (placement == TapPlacement::Head) {
        // index_ names the next tap to ask, and a head insert moves all entries one place. In A,
        // B, C with index_ at 2, C is next; after inserting N it stands at 3. Without the step B
        // would be asked twice. The new tap does not see the event now at this stage, whereas one
        // added at the tail still does.
        list.insert(list.begin(), t);
        // The event being routed keeps its place in this list.
        if (routing_ && stage_ == static_cast<int>(point))
            ++index_;
    } else
        list.push_back(t);
    log_.server("tap " + std::to_string(t.id) + " created by pid " + std::to_string(c.pid));
    return t.id;
}

// The pointer goes into one of the vectors, so creating or removing a tap can leave it dangling.
Router::TapEntry *Router::tap(std::uint32_t id) {
    for (auto *list : {&hid_, &session_, &annotated_})
        for (auto &t : *list)
            if (t.id == id)
                return &t;
    return nullptr;
}

bool Router::setEnabled(std::uint32_t id, bool enabled) {
    TapEntry *t = tap(id);
    if (!t)
        return false;
    // A request already sent to the tap stays pending; the flag matters only for events that reach
    // the tap later.
    t->enabled = enabled;
    return true;
}

void Router::invalidate(std::uint32_t id, bool notify) {
    for (int stage = 0; stage < 3; ++stage) {
        auto &list = stage == 0 ? hid_ : stage == 1 ? session_ : annotated_;
        auto it = std::find_if(list.begin(), list.end(), [&](const TapEntry &t) { return t.id == id; });
        if (it == list.end())
            continue;
        // Done before the erase, as the connection is read from the entry. The notice names the
        // event the tap was holding, or 0 if it held none.
        if (notify) {
            if (Connection *c = connections_.connection(it->connection)) {
                TapNoticeMessage n{id, TapNoticeKind::Invalidated, 0,
                                   pending_ && pending_->tapId == id ? pending_->sequence : 0};
                connections_.send(*c, encodeFrame(Op::TapNotice, 0, n.encode()));
            }
        }
        std::size_t position = static_cast<std::size_t>(it - list.begin());
        list.erase(it);
        // Entries behind the removed one move forward: with index_ at 2, removing entry 0 makes
        // the next tap entry 1. Without this step that tap would be passed over.
        if (routing_ && stage == stage_ && position < index_)
            --index_;
        log_.server("tap " + std::to_string(id) + " removed");
        break;
    }
    // The event must not wait for a tap that is gone. It goes on, as it stood, to the next tap.
    if (pending_ && pending_->tapId == id) {
        pending_.reset();
        pump();
    }
}

void Router::invalidateTapsOf(pid_t pid) {
    // The ids are collected first, because invalidate() erases from these lists and may resume
    // routing.
    std::vector<std::uint32_t> ids;
    for (auto *list : {&hid_, &session_, &annotated_})
        for (auto &t : *list)
            if (t.pid == pid)
                ids.push_back(t.id);
    for (auto id : ids)
        invalidate(id, true);
}

void Router::tapConnectionClosed(std::uint32_t tapId) {
    // No notice is sent, since the connection that would carry it is the one that closed.
    invalidate(tapId, false);
}

void Router::disable(std::uint32_t id, std::uint32_t pseudoType, std::uint32_t staleSequence) {
    TapEntry *t = tap(id);
    if (!t)
        return;
    // The tap keeps its place in the list, so setEnabled() can turn it on again. Unlike
    // invalidate(), this does not resume routing; tick() does that itself, and advance() is still
    // in its loop.
    t->enabled = false;
    if (Connection *c = connections_.connection(t->connection)) {
        TapNoticeMessage n{id, TapNoticeKind::Disabled, pseudoType, staleSequence};
        connections_.send(*c, encodeFrame(Op::TapNotice, 0, n.encode()));
    }
    // The owner is named so a reader of the log (the end-to-end fixture's guard among them) can tell
    // whose callback was too slow.
    std::string owner = " pid " + std::to_string(t->pid);
    if (const AppEntry *app = apps_.byPid(t->pid); app && !app->bundleId.empty())
        owner += " " + app->bundleId;
    log_.server("tap " + std::to_string(id) + " disabled (" +
                (pseudoType == EventType::TapDisabledByTimeout ? "timeout" : "user input") + ")" + owner);
}

// Taps are listed in the order events meet them. The average is 0 until a tap has answered, which
// avoids dividing by zero; listen-only taps are not timed and stay there.
nlohmann::json Router::list() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto *list : {&hid_, &session_, &annotated_})
        for (const auto &t : *list)
            out.push_back({{"eventTapID", t.id},
                           {"tapPoint", static_cast<std::uint32_t>(t.point)},
                           {"options", t.options},
                           {"eventsOfInterest", t.mask},
                           {"tappingProcess", t.pid},
                           {"processBeingTapped", 0},
                           {"enabled", t.enabled},
                           {"minUsecLatency", t.minLatency},
                           {"avgUsecLatency", t.answered ? t.totalLatency / double(t.answered) : 0.0},
                           {"maxUsecLatency", t.maxLatency}});
    return out;
}

bool Router::consumeTapListFailure() {
    if (tapListFailures_ <= 0)
        return false;
    --tapListFailures_;
    return true;
}

bool Router::consumeTapCreateFailure(pid_t pid, const std::string &bundleId) {
    // The most specific key is used first, and one call uses up one failure. With one failure
    // armed for a bundle id and one for "*", that program's first attempt takes the former and its
    // second the latter.
    for (const std::string &key : {std::to_string(pid), bundleId, std::string("*")}) {
        auto it = tapCreateFailures_.find(key);
        if (it != tapCreateFailures_.end() && it->second > 0) {
            if (--it->second == 0)
                tapCreateFailures_.erase(it);
            return true;
        }
    }
    return false;
}

// ---- routing ----

void Router::post(const PostedEvent &posted, pid_t poster, bool trusted) {
    // Decided before queueing, so neither the taps nor the modifier and pointer state see a
    // dropped event.
    if (!trusted && config_.json()["dropUntrustedPosts"].get<bool>()) {
        ++dropped_;
        log_.server("dropped an event posted by untrusted pid " + std::to_string(poster));
        return;
    }
    fifo_.push_back({posted.event, posted.target, posted.pid, poster, false});
    pump();
}

// The last field marks the event as injected: deliver() then leaves the pointer and the posted
// modifiers alone, as the injector has already updated the router's state.
void Router::inject(Event event) {
    fifo_.push_back({std::move(event), PostTarget::HID, 0, 0, true});
    pump();
}

void Router::pump() {
    while (!pending_ && !fifo_.empty()) {
        // Only a new event sets its start. When routing resumes after a tap's answer, stage_ and
        // index_ still say where to go on.
        if (!routing_) {
            routing_ = true;
            PostTarget target = fifo_.front().target;
            // An event enters at its target's stage, so one posted to the session skips the HID
            // taps. One meant for a process starts at 3, past all lists, and meets no tap.
            stage_ = target == PostTarget::Pid ? 3 : static_cast<int>(target);
            index_ = 0;
        }
        // False means a tap has been asked and pending_ is set; the events behind wait as well.
        if (!advance())
            return;
        finish();
    }
}

bool Router::advance() {
    Routed &r = fifo_.front();
    // Worked out anew on each call, so a change of secure input, or of the event's type by a tap,
    // counts from the next tap on.
    bool withhold = config_.json()["withholdKeysUnderSecureInput"].get<bool>() && isKey(r.event.type) &&
                    secureInput_.active();
    double timeout = config_.json()["tapTimeout"].get<double>();
    while (stage_ < 3) {
        auto &list = stage_ == 0 ? hid_ : stage_ == 1 ? session_ : annotated_;
        while (index_ < list.size()) {
            // Stepped on before the tap is asked, so a resumed call goes on with the one after it.
            TapEntry &t = list[index_++];
            if (!t.enabled || !(t.mask & eventMaskBit(r.event.type)))
                continue;
            // Under secure input a key still reaches the taps of processes that hold it
            // themselves; holders are looked up by the pid as text.
            if (withhold && !secureInput_.holders().contains(std::to_string(t.pid)))
                continue;
            Connection *c = connections_.connection(t.connection);
            if (!c)
                continue;
            bool listenOnly = t.options == static_cast<std::uint32_t>(TapOptions::ListenOnly);
            std::uint32_t sequence = nextSequence_++;
            // Notices use 0 for "no event", so the counter skips it when it wraps around.
            if (sequence == 0)
                sequence = nextSequence_++;
            // Carries the event as earlier taps left it, so changes add up along the chain.
            TapRequestMessage m{t.id, listenOnly, r.event};
            connections_.send(*c, encodeFrame(Op::TapRequest, sequence, m.encode()));
            // A listen-only tap cannot change or hold the event, so routing goes on without an
            // answer.
            if (listenOnly) {
                if (c->output.size() > MaxListenOnlyBacklog)
                    disable(t.id, EventType::TapDisabledByTimeout);
                continue;
            }
            auto now = std::chrono::steady_clock::now();
            // The deadline is fixed at sending: with tapTimeout at 1.5, tick() gives up on the tap
            // 1.5 seconds from now.
            pending_ = Pending{t.id, sequence, now,
                               now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(timeout))};
            return false;
        }
        ++stage_;
        index_ = 0;
    }
    return true;
}

void Router::finish() {
    // Taken off the queue and marked as done before delivery, so an event queued during delivery
    // meets consistent state.
    Routed r = std::move(fifo_.front());
    fifo_.pop_front();
    routing_ = false;
    deliver(r);
}

void Router::verdict(Connection &c, std::uint32_t sequence, TapVerdictMessage verdict) {
    // A late answer (after a time-out) or an answer from another tap is ignored.
    if (!pending_ || pending_->sequence != sequence || pending_->tapId != c.tapId)
        return;
    if (TapEntry *t = tap(pending_->tapId)) {
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - pending_->sent)
                .count();
        // The first answer sets the minimum outright, as there is no earlier one to compare it
        // with.
        t->minLatency = t->answered ? std::min(t->minLatency, us) : us;
        t->maxLatency = std::max(t->maxLatency, us);
        t->totalLatency += us;
        ++t->answered;
    }
    pending_.reset();
    // A swallowed event leaves the queue here and is not delivered; routing_ must be cleared so
    // that the next event gets its own starting stage.
    if (verdict.swallow) {
        fifo_.pop_front();
        routing_ = false;
    } else {
        // Only the event is replaced. Its target, its poster and the injected mark stay those of
        // the original.
        fifo_.front().event = std::move(verdict.event);
    }
    pump();
}

void Router::tick(std::chrono::steady_clock::time_point now) {
    if (!pending_ || now < pending_->deadline)
        return;
    // Copied because disable() needs the ids after the reset, and the reset has to come before
    // pump(), which does nothing while a tap is pending. The event goes on unchanged.
    Pending p = *pending_;
    pending_.reset();
    disable(p.tapId, EventType::TapDisabledByTimeout, p.sequence);
    pump();
}

std::optional<std::chrono::steady_clock::time_point> Router::nextDeadline() const {
    // With no tap to wait for there is no time at which tick() would have work.
    if (!pending_)
        return std::nullopt;
    return pending_->deadline;
}

// ---- delivery ----

std::uint64_t Router::combinedFlags() const {
    // A forced value replaces the computed flags entirely, even when it is 0.
    if (forcedModifiers_)
        return *forcedModifiers_;
    std::uint64_t flags = hidFlags_;
    for (const auto &[code, flag] : postedModifiers_)
        flags |= flag;
    return flags;
}

void Router::forceModifiers(std::optional<std::uint64_t> flags) {
    forcedModifiers_ = flags;
    // Ending the override also forgets posted modifiers, so one whose release was not posted does
    // not come back as held.
    if (!flags)
        postedModifiers_.clear();
}

void Router::setPointer(Point p) {
    displays_.clamp(p.x, p.y);
    pointer_ = p;
}

void Router::trackModifiers(const Event &e) {
    // The flag in the event tells press from release. Entries are kept by key code, so when two
    // keys share a flag, releasing one leaves the other's entry in place.
    std::int64_t code = e.integerField(EventField::KeyboardKeycode);
    std::uint64_t flag = modifierFlagOfKey(code);
    if (!flag)
        return;
    if (e.flags & flag)
        postedModifiers_[static_cast<std::uint32_t>(code)] = flag;
    else
        postedModifiers_.erase(static_cast<std::uint32_t>(code));
}

void Router::deliver(Routed &r) {
    Event &e = r.event;
    Apps &apps = apps_;
    // An event posted to a process passes by grabs, system shortcuts and pointer tracking. Without
    // a key window it goes out with window 0 and the screen origin.
    if (r.target == PostTarget::Pid) {
        WindowEntry *w = apps.keyWindow(r.pid);
        deliverTo(r.pid, e, w ? w->id : 0, w ? Point{w->x, w->y} : Point{});
        return;
    }
    if (e.type == EventType::SystemDefined && e.subtype == MediaKey::Subtype) {
        consumeSystemDefined(e);
        return;
    }
    if (isKey(e.type) || e.type == EventType::SystemDefined) {
        if (e.type == EventType::FlagsChanged && !r.injected)
            trackModifiers(e);
        // A true result means the hook consumed the key: it is neither delivered nor counted as
        // dropped.
        if (systemInput_ && systemInput_(e))
            return;
        const char *equivalent = systemKeyEquivalent(e);
        // The system's own shortcuts end at the system once every tap has seen them, as on the
        // real one; Control-Command-F is an application's menu key and goes on.
        if (equivalent && std::string_view(equivalent) != "fullScreen") {
            logSystemKey(equivalent, 0, false);
            return;
        }
        // An open popup or menu takes keys before the key window.
        if (WindowEntry *g = grabs_.holder(Grabs::Kind::Keyboard)) {
            logSystemKey(equivalent, g->owner, false);
            deliverTo(g->owner, e, g->id, {g->x, g->y});
            return;
        }
        pid_t front = apps.front();
        if (!front) {
            ++dropped_;
            return;
        }
        WindowEntry *w = apps.keyWindow(front);
        // Switching needs a key window and the config setting; without either, the shortcut is
        // delivered as a plain key.
        bool toggle = equivalent && std::string_view(equivalent) == "fullScreen" && w &&
                      config_.json()["fullScreenShortcut"].get<bool>();
        logSystemKey(equivalent, front, toggle);
        if (toggle) {
            // Applied before the delivery below, and the program still receives the key itself.
            windows_.applyOwnerFields(*w, {{"fullScreen", !w->fullScreen}});
            windows_.notifyOwner(*w, "keyEquivalent");
        }
        deliverTo(front, e, w ? w->id : 0, w ? Point{w->x, w->y} : Point{});
        return;
    }
    // A window holding the pointer grab gets every pointer event, wherever it happens.
    WindowEntry *grab =
        isMouse(e.type) || e.type == EventType::ScrollWheel ? grabs_.holder(Grabs::Kind::Mouse) : nullptr;
    if (isMouse(e.type)) {
        // An injected event took its location from the pointer, so only posted ones move it.
        if (!r.injected)
            setPointer(e.location);
        // The hook sees presses, but its result is not used here, so it cannot stop one as it can
        // a key.
        if (isMouseDown(e.type) && systemInput_)
            systemInput_(e);
        WindowEntry *w = grab;
        if (isMouseDown(e.type)) {
            w = w ? w : apps.windowAt(e.location, true);
            if (w) {
                // Only the first button down picks the window. A second button pressed over
                // another window does not change where drags go.
                if (buttonsDown_ == 0) {
                    mouseDownWindow_ = w->id;
                    mouseDownOwner_ = w->owner;
                }
                ++buttonsDown_;
                AppEntry *owner = apps.byPid(w->owner);
                // A left press brings a regular program to the front, before the press is
                // delivered. A grab, a window on another level or an owner with another activation
                // policy leaves the front program as it is.
                if (!grab && e.type == EventType::LeftMouseDown && w->level == 0 && owner &&
                    owner->activationPolicy == 0 && apps.front() != w->owner)
                    apps.activate(w->owner);
            }
        } else if (isDrag(e.type) || isMouseUp(e.type)) {
            // Drags and releases follow the window of the first press, even when the pointer has
            // left it.
            if (!w)
                w = mouseDownWindow_ ? apps.window(mouseDownWindow_) : apps.windowAt(e.location, true);
            // The window is forgotten only at the last release: left down, right down, left up,
            // right up counts 1, 2, 1, 0. It was looked up above, so this release still reaches
            // it.
            if (isMouseUp(e.type) && buttonsDown_ > 0 && --buttonsDown_ == 0)
                mouseDownWindow_ = 0;
        } else if (!w) {
            // Uses the stored pointer, which is limited to the displays, while the event's own
            // location may lie outside them.
            w = apps.windowAt(pointer_, true);
        }
        if (!w) {
            ++dropped_;
            return;
        }
        deliverTo(w->owner, e, w->id, {w->x, w->y});
        if (e.type == EventType::LeftMouseDown)
            copyToMonitors(e, w->owner);
        return;
    }
    if (e.type == EventType::ScrollWheel) {
        WindowEntry *w = grab ? grab : apps.windowAt(e.location, true);
        if (!w) {
            ++dropped_;
            return;
        }
        deliverTo(w->owner, e, w->id, {w->x, w->y});
        return;
    }
    ++dropped_;
}

const char *Router::systemKeyEquivalent(const Event &e) {
    // Only presses are matched, so the release of a system shortcut goes on to a program like any
    // other key.
    if (e.type != EventType::KeyDown)
        return nullptr;
    const auto code = e.integerField(EventField::KeyboardKeycode);
    // The bits in the mask must match exactly: one more modifier from it and the key is no
    // shortcut. Flags outside it do not matter.
    const std::uint64_t mods = e.flags & EventFlag::ModifierMask;
    if (code == KeyCode::F11 && mods == 0)
        return "showDesktop";
    if (mods == EventFlag::Control) {
        switch (code) {
        case KeyCode::LeftArrow:
            return "spaceLeft";
        case KeyCode::RightArrow:
            return "spaceRight";
        case KeyCode::DownArrow:
            return "applicationWindows";
        case KeyCode::UpArrow:
            return "missionControl";
        default:
            return nullptr;
        }
    }
    if (mods == (EventFlag::Control | EventFlag::Command)) {
        if (code == KeyCode::Space)
            return "characterViewer";
        if (code == KeyF)
            return "fullScreen";
    }
    return nullptr;
}

void Router::logSystemKey(const char *equivalent, pid_t receiver, bool applied) {
    // Callers pass the result of the lookup straight on, so null simply means there is nothing to
    // log.
    if (!equivalent)
        return;
    // Only the name of the equivalent: what someone types stays out of the log.
    log_.write(0, "simdesk", "system-keys", "default",
               std::string("system key equivalent ") + equivalent +
                   (receiver ? " delivered to pid " + std::to_string(receiver) : " consumed by the system") +
                   (applied ? " (applied)" : ""));
}

void Router::deliverTo(pid_t pid, const Event &e, std::uint32_t windowId, Point windowOrigin) {
    Connection *c = apps_.connectionOf(pid);
    // Recorded before the connection is checked, so the list also shows events that are dropped
    // just below.
    record(pid, e, windowId);
    if (!c) {
        ++dropped_;
        return;
    }
    DeliveredEvent d;
    d.event = e;
    d.pid = pid;
    d.windowId = windowId;
    // Position relative to the window: an event at (150, 90) in a window at (100, 50) arrives as
    // (50, 40).
    d.windowLocation = {e.location.x - windowOrigin.x, e.location.y - windowOrigin.y};
    if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) {
        auto code = static_cast<std::uint32_t>(e.integerField(EventField::KeyboardKeycode));
        // The text is worked out twice, with the event's flags and with none, as a key event
        // carries both forms. Changes of modifiers alone carry no text.
        d.characters = layout_.characters(code, e.flags);
        d.charactersIgnoringModifiers = layout_.characters(code, 0);
        d.isARepeat = e.integerField(EventField::KeyboardAutorepeat) != 0;
        if (log_.debug())
            log_.write(0, "simdesk", "delivery", "debug",
                       "key " + std::to_string(code) + " to pid " + std::to_string(pid));
    }
    d.clickCount = e.integerField(EventField::MouseClickState);
    connections_.send(*c, encodeFrame(Op::Delivered, 0, d.encode()));
}

void Router::record(pid_t pid, const Event &e, std::uint32_t windowId) {
    if (!logDeliveries_)
        return;
    auto &log = deliveries_[pid];
    nlohmann::json entry = {{"type", e.type}, {"flags", e.flags}, {"window", windowId}};
    if (isKey(e.type))
        entry["code"] = e.integerField(EventField::KeyboardKeycode);
    log.push_back(std::move(entry));
    // The oldest entry goes first, which bounds the memory for a process that gets many events.
    if (log.size() > MaxDeliveryRecords)
        log.pop_front();
}

nlohmann::json Router::deliveries(pid_t pid) const {
    auto it = deliveries_.find(pid);
    nlohmann::json out = nlohmann::json::array();
    if (it != deliveries_.end())
        for (const auto &e : it->second)
            out.push_back(e);
    return out;
}

void Router::consumeSystemDefined(const Event &e) {
    // The low half of data1 holds the key state in its upper byte, and the high half holds the key
    // type. 0x00100A00 thus means type 16, pressed. Any state other than 0x0A counts as a release.
    bool down = (e.data1 & 0xFF00) == 0x0A00;
    int keyType = static_cast<int>((e.data1 >> 16) & 0xFFFF);
    std::string what;
    if (down) {
        switch (keyType) {
        case MediaKey::SoundUp:
            // Volume moves in sixteenths of 100 and stays within 0 to 100: from 96 a step up gives
            // 100, not 102.25. Muting leaves the level alone.
            volume_ = std::min(100.0, volume_ + 6.25);
            what = "volumeUp";
            break;
        case MediaKey::SoundDown:
            volume_ = std::max(0.0, volume_ - 6.25);
            what = "volumeDown";
            break;
        case MediaKey::Mute:
            muted_ = !muted_;
            what = "mute";
            break;
        case MediaKey::Play:
            playing_ = !playing_;
            what = "playPause";
            break;
        case MediaKey::Next:
            ++track_;
            what = "nextTrack";
            break;
        case MediaKey::Previous:
            // Tracks count from 1, so going back at the first one stays there.
            track_ = std::max(1, track_ - 1);
            what = "previousTrack";
            break;
        default:
            what = "key" + std::to_string(keyType);
        }
    } else
        what = "up" + std::to_string(keyType);
    // Releases and keys without an action are logged too. The values are those after the change.
    Journal::append(mediaLog_, {{"action", what},
                                {"data1", e.data1},
                                {"volume", volume_},
                                {"muted", muted_},
                                {"playing", playing_},
                                {"track", track_}});
    log_.server("media " + what + " volume " + std::to_string(volume_));
}

nlohmann::json Router::media() const {
    return {
        {"volume", volume_}, {"muted", muted_}, {"playing", playing_}, {"track", track_}, {"log", mediaLog_}};
}

std::uint32_t Router::addMonitor(Connection &c, std::uint64_t mask) {
    Monitor m{nextMonitor_++, c.pid, c.token, mask};
    monitors_.push_back(m);
    return m.id;
}

void Router::removeMonitor(std::uint32_t id, pid_t pid) {
    // The pid has to match as well, so a program can remove only its own monitors.
    std::erase_if(monitors_, [&](const Monitor &m) { return m.id == id && m.pid == pid; });
}

void Router::removeMonitorsOf(std::uint64_t connection) {
    std::erase_if(monitors_, [&](const Monitor &m) { return m.connection == connection; });
}

void Router::copyToMonitors(const Event &e, pid_t receiver) {
    for (const auto &m : monitors_) {
        // The receiver already got the event itself, so its own monitors are passed over. The
        // copies carry no window, and the event is theirs to watch only: nothing is read back.
        if (m.pid == receiver || !(m.mask & eventMaskBit(e.type)))
            continue;
        if (Connection *c = connections_.connection(m.connection)) {
            DeliveredEvent d;
            d.event = e;
            d.pid = m.pid;
            d.clickCount = e.integerField(EventField::MouseClickState);
            connections_.send(*c, encodeFrame(Op::MonitorEvent, 0, d.encode()));
        }
    }
}

} // namespace SimDesktop
