#pragma once

#include "Platform/EventSystem.h"
#include "Platform/Fakes/FakeEventTap.h"

#include "SimDesktop/Protocol/Messages.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;

// The event system of the fake: one deterministic router on the thread that settles the fake.
// Posted events wait in the fake's queue; each is routed through the enabled, matching taps in list
// order (HID, then session, then annotated) and reaches the frontmost application, or the pid it
// was posted to. A test sees what each tap got (`FakeEventTap::seen`), what arrived
// (`deliveries`) and what the code posted (`posts`).
class FakeEventSystem : public Platform::EventSystem {
public:
    enum class Creation { source, keyboard, mouse, scroll, empty, media, appEvent };
    struct Post {
        SimDesktop::PostTarget target = SimDesktop::PostTarget::HID;
        pid_t pid = 0;
        SystemValues::Event event;
        bool dropped = false; // the process was not trusted
    };
    struct Delivery {
        SystemValues::Event event;
        pid_t pid = 0; // 0: no frontmost application took it
    };

    FakeEventSystem(FakeDesktop &desktop, pid_t ownPid);
    ~FakeEventSystem() override;

    std::shared_ptr<Platform::EventTap> createTap(SystemValues::TapPoint point,
                                                  SystemValues::TapPlacement placement,
                                                  SystemValues::TapOptions options,
                                                  std::uint64_t eventsOfInterest,
                                                  Platform::TapCallback callback) override;
    std::optional<std::uint32_t> tapCount() override;
    std::optional<std::vector<Platform::TapInfo>> tapList(std::uint32_t maxCount) override;
    void post(SystemValues::TapPoint point, const SystemValues::Event &event) override;
    void postToProcess(pid_t pid, const SystemValues::Event &event) override;
    std::uint64_t flagsState(SystemValues::SourceState state) override;
    std::optional<Platform::EventSource> createSource(SystemValues::SourceState state) override;
    std::optional<SystemValues::Event> createKeyboardEvent(const Platform::EventSource *source,
                                                           std::uint16_t keyCode, bool keyDown) override;
    std::optional<SystemValues::Event> createMouseEvent(const Platform::EventSource *source,
                                                        std::uint32_t type, SystemValues::Point location,
                                                        std::uint32_t button) override;
    std::optional<SystemValues::Event> createScrollEvent(const Platform::EventSource *source,
                                                         SystemValues::ScrollUnit unit, std::int32_t wheel1,
                                                         std::int32_t wheel2) override;
    std::optional<SystemValues::Event> createEvent(const Platform::EventSource *source) override;
    std::optional<SystemValues::AppEvent> createOtherEvent(std::uint32_t type, SystemValues::Point location,
                                                           std::uint64_t modifierFlags,
                                                           std::uint64_t timestamp, std::int64_t windowNumber,
                                                           std::int32_t subtype, std::int64_t data1,
                                                           std::int64_t data2) override;
    std::optional<SystemValues::AppEvent> appEvent(const SystemValues::Event &event) override;

    // ---- scripting ----
    // Input from the hardware: enters at the HID point, not counted as this process's post.
    void inject(const SystemValues::Event &event);
    // A tap of another process (attached and answering at once).
    std::shared_ptr<FakeEventTap> addForeignTap(
        pid_t pid, SystemValues::TapPoint point, SystemValues::TapPlacement placement,
        SystemValues::TapOptions options, std::uint64_t mask,
        Platform::TapCallback callback = [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
    // Every tap in processing order.
    std::vector<std::shared_ptr<FakeEventTap>> taps() const;
    std::shared_ptr<FakeEventTap> tap(std::uint32_t id) const;
    // This process's taps, in processing order.
    std::vector<std::shared_ptr<FakeEventTap>> ownTaps() const;
    // The desktop switches the tap off; its callback gets the pseudo-event on the next settle.
    void disableTap(std::uint32_t id,
                    std::uint32_t pseudoType = SystemValues::EventType::TapDisabledByTimeout);
    // The next event reaching the tap finds its callback too slow: the event passes unchanged, the
    // tap is disabled and the time-out pseudo-event follows.
    void timeOutNextCallback(std::uint32_t id);
    // Invalidates every tap of a process, as after a revocation or the desktop's restart.
    void invalidateTaps(pid_t pid);
    void failCreation(Creation kind, int times = 1);
    void failTapCreation(int times = 1) { tapCreationFailures_ = times; }
    void failTapList(int times = 1) { tapListFailures_ = times; }
    void setFlagsState(SystemValues::SourceState state, std::uint64_t flags) { flags_[state] = flags; }
    // While secure input is held, keys pass only the holder's taps (on by default, as on the
    // system; off to see every key).
    void setWithholdsKeysUnderSecureInput(bool on) { withholdUnderSecureInput_ = on; }

    std::vector<Post> posts() const;
    std::vector<Delivery> deliveries() const { return deliveries_; }
    void clearRecords();

private:
    friend class FakeEventTap;
    struct Item {
        SimDesktop::PostTarget target;
        pid_t pid;
        SystemValues::Event event;
    };

    void enqueue(Item item);
    void route(Item item);
    void scheduleDisabledNotice(const std::shared_ptr<FakeEventTap> &tap);
    bool consumeFailure(Creation kind);
    std::vector<std::shared_ptr<FakeEventTap>> &list(SystemValues::TapPoint point);
    std::shared_ptr<FakeEventTap> insertTap(FakeEventTap::Setup setup, SystemValues::TapPlacement placement,
                                            Platform::TapCallback callback, bool attached);
    void remove(const FakeEventTap &tap);
    std::uint64_t now();
    bool withheld(const SystemValues::Event &event, const FakeEventTap &tap);

    FakeDesktop &desktop_;
    pid_t ownPid_;
    std::map<SystemValues::TapPoint, std::vector<std::shared_ptr<FakeEventTap>>> lists_;
    std::uint32_t nextTapId_ = 1;
    int tapCreationFailures_ = 0;
    int tapListFailures_ = 0;
    bool withholdUnderSecureInput_ = true;
    std::map<Creation, int> creationFailures_;
    std::map<SystemValues::SourceState, std::uint64_t> flags_;
    mutable std::mutex postsMutex_;
    std::vector<Post> posts_;
    std::vector<Delivery> deliveries_;
};

} // namespace PlatformFakes
