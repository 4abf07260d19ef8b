#pragma once

#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Server/Input/Grabs.h"
#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace SimDesktop {

class SessionConfig;
class Logger;
class Connections;
class Apps;
class Windows;
class Displays;
class SessionKeyboardLayout;
class SecureInputHolds;

// The event path: the tap lists, the one global FIFO of posted and injected events, the pending
// tap verdict (a timer, never a wait), delivery to windows, and the HID and session modifier state.
class Router {
public:
    struct TapEntry {
        std::uint32_t id = 0;
        TapPoint point = TapPoint::HID;
        std::uint32_t options = 0;
        std::uint64_t mask = 0;
        pid_t pid = 0;
        std::uint64_t connection = 0;
        bool enabled = true;
        // callback latency, µs
        double minLatency = 0, maxLatency = 0, totalLatency = 0;
        std::uint64_t answered = 0;
    };

    Router(const SessionConfig &config, Logger &log, Connections &connections, Apps &apps, Windows &windows,
           const Displays &displays, const SessionKeyboardLayout &layout, const SecureInputHolds &secureInput)
        : config_(config), log_(log), connections_(connections), apps_(apps), windows_(windows),
          displays_(displays), layout_(layout), secureInput_(secureInput) {}

    // ---- taps ----
    std::uint32_t createTap(Connection &c, TapPoint point, TapPlacement placement, std::uint32_t options,
                            std::uint64_t mask);
    TapEntry *tap(std::uint32_t id);
    bool setEnabled(std::uint32_t id, bool enabled);
    // Removes it from the list; `notify` tells its connection (which then closes its end).
    void invalidate(std::uint32_t id, bool notify);
    void invalidateTapsOf(pid_t pid);
    // Disables the tap and queues the pseudo-event `type` for it.
    void disable(std::uint32_t id, std::uint32_t pseudoType, std::uint32_t staleSequence = 0);
    nlohmann::json list() const;
    std::size_t count() const { return hid_.size() + session_.size() + annotated_.size(); }
    void tapConnectionClosed(std::uint32_t tapId);

    // ---- posting ----
    void post(const PostedEvent &posted, pid_t poster, bool trusted);
    // Physical input: enters at HID like hardware (never dropped for trust).
    void inject(Event event);
    void verdict(Connection &c, std::uint32_t sequence, TapVerdictMessage verdict);
    // Runs due time-outs; the time of the next one.
    void tick(std::chrono::steady_clock::time_point now);
    std::optional<std::chrono::steady_clock::time_point> nextDeadline() const;

    // ---- state ----
    std::uint64_t hidFlags() const { return hidFlags_; }
    void setHidFlags(std::uint64_t flags) { hidFlags_ = flags; }
    std::uint64_t combinedFlags() const;
    void forceModifiers(std::optional<std::uint64_t> flags);
    Point pointer() const { return pointer_; }
    void setPointer(Point p);
    std::uint64_t dropped() const { return dropped_; }
    std::size_t queued() const { return fifo_.size(); }

    // ---- monitors, delivery log, media ----
    std::uint32_t addMonitor(Connection &c, std::uint64_t mask);
    void removeMonitor(std::uint32_t id, pid_t pid);
    void removeMonitorsOf(std::uint64_t connection);
    void setDeliveryLog(bool on) { logDeliveries_ = on; }
    bool deliveryLog() const { return logDeliveries_; }
    nlohmann::json deliveries(pid_t pid) const;
    nlohmann::json media() const;
    void failNextTapCreations(const std::string &who, int n) { tapCreateFailures_[who] = n; }
    void failNextTapLists(int n) { tapListFailures_ = n; }
    bool consumeTapListFailure();
    bool consumeTapCreateFailure(pid_t pid, const std::string &bundleId);
    Grabs &grabs() { return grabs_; }
    // What the system itself does with input once every tap has seen it (the menu bar's keys):
    // true when it took the event, which then reaches no application.
    void setSystemInput(std::function<bool(const Event &)> handler) { systemInput_ = std::move(handler); }

private:
    struct Routed {
        Event event;
        PostTarget target = PostTarget::HID;
        pid_t pid = 0;
        pid_t poster = 0;
        bool injected = false;
    };
    struct Pending {
        std::uint32_t tapId = 0;
        std::uint32_t sequence = 0;
        std::chrono::steady_clock::time_point sent;
        std::chrono::steady_clock::time_point deadline;
    };

    std::vector<TapEntry> &listOf(TapPoint point);
    void pump();
    // Walks the current event on from its position; false when it waits for a verdict.
    bool advance();
    void finish();
    void deliver(Routed &r);
    void deliverTo(pid_t pid, const Event &e, std::uint32_t windowId, Point windowOrigin);
    void consumeSystemDefined(const Event &e);
    // The name of the system key equivalent a key down is, or null.
    static const char *systemKeyEquivalent(const Event &e);
    void logSystemKey(const char *equivalent, pid_t receiver, bool applied);
    void trackModifiers(const Event &e);
    void record(pid_t pid, const Event &e, std::uint32_t windowId);
    void copyToMonitors(const Event &e, pid_t receiver);

    const SessionConfig &config_;
    Logger &log_;
    Connections &connections_;
    Apps &apps_;
    Windows &windows_;
    const Displays &displays_;
    const SessionKeyboardLayout &layout_;
    const SecureInputHolds &secureInput_;
    Grabs grabs_{connections_, log_, apps_};
    std::vector<TapEntry> hid_, session_, annotated_;
    std::uint32_t nextTapId_ = 1;
    std::uint32_t nextSequence_ = 1;
    std::deque<Routed> fifo_;
    bool routing_ = false;
    int stage_ = 0;         // 0 HID, 1 session, 2 annotated, 3 delivery
    std::size_t index_ = 0; // next tap in the current list
    std::optional<Pending> pending_;
    std::uint64_t hidFlags_ = 0;
    std::map<std::uint32_t, std::uint64_t> postedModifiers_; // key code -> flag held by posted events
    std::optional<std::uint64_t> forcedModifiers_;
    Point pointer_{720, 450};
    std::uint32_t mouseDownWindow_ = 0;
    pid_t mouseDownOwner_ = 0;
    int buttonsDown_ = 0;
    std::uint64_t dropped_ = 0;
    struct Monitor {
        std::uint32_t id;
        pid_t pid;
        std::uint64_t connection;
        std::uint64_t mask;
    };
    std::vector<Monitor> monitors_;
    std::uint32_t nextMonitor_ = 1;
    bool logDeliveries_ = false;
    std::map<pid_t, std::deque<nlohmann::json>> deliveries_;
    double volume_ = 50;
    bool muted_ = false;
    // Now playing: play/pause toggles, the track keys step the track number.
    bool playing_ = false;
    int track_ = 1;
    nlohmann::json mediaLog_ = nlohmann::json::array();
    std::map<std::string, int> tapCreateFailures_;
    int tapListFailures_ = 0;
    std::function<bool(const Event &)> systemInput_;
};

} // namespace SimDesktop
