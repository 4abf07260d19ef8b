// The session's multitouch devices as the program meets them: the framework loaded by path from the
// session root relays plugs and frames, and registry notifications announce devices coming and going.
//
// A process keeps the first copy of a library file it loaded, and that copy stays with the session
// it found first; a test that loads the complete framework therefore installs a copy of its own.
#include "SimDesktop/Frameworks/MultitouchSupport.h"
#include "Support/SimDesktopSession.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "Support/WaitFor.h"

#include <QTimer>

#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <mutex>

using TestSupport::waitFor;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Point {
    std::int32_t id;
    float x, y;
    bool operator==(const Point &) const = default;
};

struct Frame {
    MTDeviceRef device;
    std::vector<Point> points;
    double timestamp;
};

// The program's bridge as far as these checks need it: the framework from the first of the four
// framework paths that loads, all six entry points, devices with a first dimension of at least 10,
// and of each frame the contacts that touch.
class Bridge {
public:
    explicit Bridge(fs::path root) : root_(std::move(root)) {}
    ~Bridge() { stop(); }

    // Gives the number of devices started, 0 when there is no device list or no device large
    // enough, and -1 when the framework does not load or lacks an entry point. Stopping first
    // makes a repeated call a reconnect: old handles are released and the list is read anew, while
    // the library stays loaded.
    std::int32_t start() {
        stop();
        if (!library_)
            for (const char *path :
                 {"MultitouchSupport.framework/MultitouchSupport",
                  "MultitouchSupport.framework/Versions/A/MultitouchSupport",
                  "MultitouchSupportPrivate.framework/MultitouchSupportPrivate",
                  "MultitouchSupportPrivate.framework/Versions/A/MultitouchSupportPrivate"})
                if ((library_ = dlopen((root_ / "System/Library/PrivateFrameworks" / path).c_str(),
                                       RTLD_NOW | RTLD_LOCAL)))
                    break;
        if (!library_)
            return -1;
        auto createList = lookup<MTDeviceCreateListFunction>("MTDeviceCreateList");
        auto dimensions = lookup<MTDeviceGetSensorDimensionsFunction>("MTDeviceGetSensorDimensions");
        auto start = lookup<MTDeviceStartFunction>("MTDeviceStart");
        register_ = lookup<MTRegisterContactFrameCallbackFunction>("MTRegisterContactFrameCallback");
        unregister_ = lookup<MTUnregisterContactFrameCallbackFunction>("MTUnregisterContactFrameCallback");
        stopDevice_ = lookup<MTDeviceStopFunction>("MTDeviceStop");
        if (!createList || !dimensions || !start || !register_ || !unregister_ || !stopDevice_)
            return -1;
        MTListRef list = createList();
        if (!list)
            return 0;
        // Set before a device starts; a frame that came sooner would find no bridge and be
        // dropped.
        sink = this;
        for (std::int32_t i = 0; i < MTListGetCount(list); ++i) {
            MTDeviceRef device = MTListGetDevice(list, i);
            std::int32_t first = 0, second = 0;
            // Trackpads are told by the first dimension: 15 x 11 passes, 8 x 20 does not.
            if (dimensions(device, &first, &second) != 0 || first < MTMinimumSensorDimension)
                continue;
            // Registered before the start, so that the device's first frame has a receiver.
            register_(device, frame);
            start(device, 0);
            // Retained, because the list is released below and the handle is needed until `stop`
            // releases it.
            started_.push_back(static_cast<MTDeviceRef>(MTRetain(device)));
        }
        MTRelease(list);
        return static_cast<std::int32_t>(started_.size());
    }

    // Undoes `start` and may be called again, since `started_` is then empty. `frames_` is kept,
    // so counts in the tests run on across reconnects.
    void stop() {
        // First of all, so frames that arrive while the devices are being stopped are ignored.
        sink = nullptr;
        for (MTDeviceRef device : started_) {
            stopDevice_(device);
            unregister_(device, frame);
            MTRelease(device);
        }
        started_.clear();
    }

    std::vector<Frame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    template <typename F> F lookup(const char *name) { return reinterpret_cast<F>(dlsym(library_, name)); }

    static void frame(MTDeviceRef device, const void *records, std::int32_t count, double timestamp,
                      std::int32_t) {
        // The callback has no parameter for a context, so the receiving bridge is found through
        // the static pointer. It is loaded once so that the test and the use see the same value.
        Bridge *bridge = sink.load();
        // Conditions that drop the whole frame. Null records are accepted with a count of 0, which
        // is how a frame with every finger lifted can come through.
        if (!bridge || count > MTMaximumFrameRecords || (count > 0 && !records) || !std::isfinite(timestamp))
            return;
        Frame kept{device, {}, timestamp};
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t state = MTRecordInt32(records, i, MTRecordStateOffset);
            const float x = MTRecordFloat(records, i, MTRecordXOffset);
            const float y = MTRecordFloat(records, i, MTRecordYOffset);
            // Conditions that drop one contact and keep the frame, so a frame may be stored with
            // no points.
            if ((state == MTContactStateMakingTouch || state == MTContactStateTouching) && std::isfinite(x) &&
                std::isfinite(y))
                kept.points.push_back({MTRecordInt32(records, i, MTRecordIdentifierOffset), x, y});
        }
        std::lock_guard lock(bridge->mutex_);
        bridge->frames_.push_back(std::move(kept));
    }

    // One bridge receives at a time: starting another takes the frames over, and stopping one
    // clears the pointer whichever bridge set it.
    static inline std::atomic<Bridge *> sink{nullptr};
    fs::path root_;
    void *library_ = nullptr; // kept for the life of the process, as the program keeps it
    MTRegisterContactFrameCallbackFunction register_ = nullptr;
    MTUnregisterContactFrameCallbackFunction unregister_ = nullptr;
    MTDeviceStopFunction stopDevice_ = nullptr;
    std::vector<MTDeviceRef> started_;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
};

// A device monitor as the program arms one: both notification types, drained at start, and a burst
// of notices collapsed into one `changed` call 0.5 s after the last.
class Monitor {
public:
    Monitor(Platform::DeviceNotifications &registry, std::function<void()> changed) {
        // Each notice restarts the timer: notices at 0 and 200 ms give a single call at 700 ms.
        debounce_.setSingleShot(true);
        debounce_.setInterval(500);
        QObject::connect(&debounce_, &QTimer::timeout, std::move(changed));
        port_ = registry.createPort();
        if (!port_)
            return;
        // Draining right after arming does two things: it empties the iterator, which IOKit-style
        // notifications need before they report later changes, and it takes the devices already
        // present without starting the timer, so they do not count as a change.
        for (auto [type, iterator] : {std::pair{Platform::ServiceMatchedNotification, &added_},
                                      std::pair{Platform::ServiceTerminatedNotification, &removed_}})
            if (port_->addMatchingNotification(
                    type, "AppleMultitouchDevice",
                    [this](Platform::DeviceIterator &it) {
                        drain(it);
                        debounce_.start();
                    },
                    *iterator) == Platform::IOReturnSuccess)
                drain(**iterator);
    }
    std::vector<Platform::RegistryEntry> drained;

private:
    void drain(Platform::DeviceIterator &it) {
        while (const Platform::RegistryEntry entry = it.next())
            drained.push_back(entry);
    }

    // Declared before the port and the iterators, so it is destroyed after them; their callback
    // starts this timer.
    QTimer debounce_;
    std::unique_ptr<Platform::DeviceNotificationPort> port_;
    std::unique_ptr<Platform::DeviceIterator> added_, removed_;
};

// Replaces the root's link to the framework by a private copy of the same file.
void installOwnFrameworkCopy(const fs::path &root) {
    const fs::path framework =
        root / "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
    // Resolved while the link still exists. The remove takes the link and not the file behind it,
    // which is then copied into its place.
    const fs::path built = fs::canonical(framework);
    fs::remove(framework);
    fs::copy_file(built, framework);
}

class MultitouchSession : public TestSupport::SimDesktopSession {
protected:
    std::string plug(int first, int second) {
        return std::to_string(
            control({"multitouch", "plug", std::to_string(first), std::to_string(second)})["device"]
                .get<std::uint64_t>());
    }
    // A contact is written state:identifier:x:y, so 4:1:0.1:0.2 is contact 1 at (0.1, 0.2) in
    // state 4. An empty list sends a frame without contacts.
    void send(const std::string &device, std::vector<std::string> contacts,
              const std::string &timestamp = "1.5") {
        std::vector<std::string> argv = {"multitouch", "frame", device, "--timestamp", timestamp};
        argv.insert(argv.end(), contacts.begin(), contacts.end());
        control(argv);
    }
};

TEST_F(MultitouchSession, FrameworkRelaysTheSessionsDevicesAndTheirFrames) {
    // Before the first `start`, which loads the file for good.
    installOwnFrameworkCopy(root());
    Bridge bridge(root());
    EXPECT_EQ(bridge.start(), 0) << "a session has the framework and no device";
    const std::string small = plug(8, 20);
    EXPECT_EQ(bridge.start(), 0) << "a first dimension below 10 is no trackpad";
    const std::string trackpad = plug(15, 11);
    ASSERT_EQ(bridge.start(), 1);

    send(small, {"4:9:0.5:0.5"});
    // States 4, 1, 3, 7 and 4: the contacts in states 3 and 4 are kept, which leaves 1, 3 and 5.
    send(trackpad, {"4:1:0.1:0.2", "1:2:0.3:0.3", "3:3:0.5:0.6", "7:4:0.7:0.7", "4:5:0.9:0.95"}, "12.5");
    send(trackpad, std::vector<std::string>(33, "4:1:0.5:0.5"));
    control({"multitouch", "frame", trackpad, "--null-records", "3"});
    // A non-finite timestamp never reaches the device: the session refuses it.
    EXPECT_THROW(send(trackpad, {"4:1:0.5:0.5"}, "inf"), std::exception);
    send(trackpad, {"4:1:nan:0.5", "4:2:0.25:0.75"});
    send(trackpad, {}); // every finger lifted
    // The empty frame was sent last, so when three are there the dropped ones have had their turn.
    ASSERT_TRUE(waitFor([&] { return bridge.frames().size() >= 3; }));

    const auto frames = bridge.frames();
    ASSERT_EQ(frames.size(), 3u) << "33 records and null records are dropped whole";
    EXPECT_EQ(frames[0].points, (std::vector<Point>{{1, 0.1f, 0.2f}, {3, 0.5f, 0.6f}, {5, 0.9f, 0.95f}}));
    EXPECT_EQ(frames[0].timestamp, 12.5);
    EXPECT_EQ(frames[1].points, (std::vector<Point>{{2, 0.25f, 0.75f}}));
    EXPECT_TRUE(frames[2].points.empty());
    for (const Frame &f : frames)
        EXPECT_EQ(f.device, frames[0].device) << "one device handle for the trackpad";

    control({"multitouch", "list-unavailable", "on"});
    EXPECT_EQ(bridge.start(), 0) << "no device list, nothing started";
    control({"multitouch", "list-unavailable", "off"});
    ASSERT_EQ(bridge.start(), 1);

    // Unplugged and plugged again within 0.5 s: one `changed`, and reconnecting finds the new one.
    auto desktop = connectDesktop("com.example.multitouch-check");
    ASSERT_NE(desktop->deviceNotifications(), nullptr);
    int changed = 0;
    // `changed` reconnects as the program would: `start` lets go of the old handle and takes the
    // new device from the list.
    Monitor monitor(*desktop->deviceNotifications(), [&] {
        ++changed;
        bridge.start();
    });
    control({"multitouch", "unplug", trackpad});
    const std::string replugged = plug(15, 11);
    // The counter moves when the Qt timer fires, so this relies on the event loop running inside
    // `waitFor`.
    ASSERT_TRUE(waitFor([&] { return changed == 1; }));
    // Sent after the reconnect; before it the bridge is not registered on the new device.
    send(replugged, {"4:7:0.5:0.5"});
    ASSERT_TRUE(waitFor([&] { return bridge.frames().size() == 4; }));
    EXPECT_EQ(bridge.frames()[3].points, (std::vector<Point>{{7, 0.5f, 0.5f}}));
    EXPECT_NE(bridge.frames()[3].device, frames[0].device);
    // A probe that stays false makes this a pause of 600 ms, longer than the 500 ms of the timer,
    // so a second call would have shown.
    waitFor([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(changed, 1) << "the burst is one change";
}

TEST_F(MultitouchSession, WithoutTheFrameworkOrWithAnEntryPointMissingStartGivesMinusOne) {
    // With a device plugged in, a working framework would give 1, so -1 can come from the
    // framework alone.
    plug(15, 11);
    control({"multitouch", "framework", "absent"});
    Bridge absent(root());
    EXPECT_EQ(absent.start(), -1);
    EXPECT_EQ(absent.start(), -1);

    control({"multitouch", "framework", "incomplete"});
    Bridge incomplete(root());
    EXPECT_EQ(incomplete.start(), -1);
}

TEST_F(MultitouchSession, NotificationPortsFollowTheDeviceTable) {
    auto desktop = connectDesktop("com.example.multitouch-check");
    Platform::DeviceNotifications &registry = *desktop->deviceNotifications();
    const std::string present = plug(15, 11);

    auto port = registry.createPort();
    ASSERT_TRUE(port);
    std::vector<std::string> heard;
    // Appends type and registry entry to `heard`, in the order the notifications come. `type` is
    // captured by value because the lambda runs long after `arm` has returned.
    auto arm = [&](const char *type, std::unique_ptr<Platform::DeviceIterator> &iterator) {
        return port->addMatchingNotification(
            type, "AppleMultitouchDevice",
            [&heard, type](Platform::DeviceIterator &it) {
                while (const auto entry = it.next())
                    heard.push_back(std::string(type) + " " + std::to_string(entry));
            },
            iterator);
    };
    std::unique_ptr<Platform::DeviceIterator> matched, terminated;
    ASSERT_EQ(arm(Platform::ServiceMatchedNotification, matched), Platform::IOReturnSuccess);
    ASSERT_EQ(arm(Platform::ServiceTerminatedNotification, terminated), Platform::IOReturnSuccess);
    EXPECT_EQ(std::to_string(matched->next()), present) << "arming holds the devices present";
    // Reading up to 0 empties both iterators, so what comes later is reported through the
    // callbacks.
    EXPECT_EQ(matched->next(), 0u);
    EXPECT_EQ(terminated->next(), 0u);

    control({"multitouch", "unplug", present});
    const std::string again = plug(15, 11);
    ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard,
              (std::vector<std::string>{"IOServiceTerminate " + present, "IOServiceMatched " + again}));

    // Hooks: no port at all; one type that does not arm while the other does.
    control({"multitouch", "fail-port"});
    // Fails once; the next `createPort` below works again.
    EXPECT_EQ(registry.createPort(), nullptr);
    control({"multitouch", "fail-arm", "IOServiceTerminate"});
    port = registry.createPort();
    ASSERT_TRUE(port);
    matched.reset();
    terminated.reset();
    EXPECT_EQ(arm(Platform::ServiceMatchedNotification, matched), Platform::IOReturnSuccess);
    EXPECT_EQ(arm(Platform::ServiceTerminatedNotification, terminated), Platform::IOReturnError);
    // A failed arming leaves the iterator null, so it must not be used without looking at the
    // result.
    EXPECT_FALSE(terminated);
}

TEST_F(MultitouchSession, CommandsRefuseBadInputAndChangeNothing) {
    const std::string device = plug(15, 11);
    // Each entry has one thing wrong: a missing or non-numeric value, an unknown device or word,
    // too few or too many fields, or contacts next to null records.
    std::vector<std::vector<std::string>> refused = {
        {"multitouch", "plug", "15"},
        {"multitouch", "plug", "15", "x"},
        {"multitouch", "unplug", "12345"},
        {"multitouch", "frame", "12345", "4:1:0.5:0.5"},
        {"multitouch", "frame", device, "4:1:0.5"},
        {"multitouch", "frame", device, "4:1:0.5:0.5:9"},
        {"multitouch", "frame", device, "--null-records", "2", "4:1:0.5:0.5"},
        {"multitouch", "frame", device, "4:1:0.5:0.5", "--timestamp"},
        {"multitouch", "frame", device, "--timestamp", "soon"},
        {"multitouch", "framework", "maybe"},
        {"multitouch", "fail-arm", "IOServicePublish"},
        {"multitouch", "list-unavailable", "yes"},
    };
    std::vector<std::string> tooMany = {"multitouch", "frame", device};
    // Pads the command with 1025 contacts. The 33 of the relay test were accepted by this command
    // and dropped later by the bridge.
    tooMany.resize(tooMany.size() + 1025, "4:1:0.5:0.5");
    refused.push_back(tooMany);
    for (const auto &argv : refused)
        EXPECT_THROW(control(argv), SimDesktop::ClientError) << argv[1] << " " << argv.back();
    // One device as before: no refused plug added one and no refused unplug took it away.
    EXPECT_EQ(control({"multitouch"})["devices"].size(), 1u);

    // A program may read the table and watch it, never change it.
    auto desktop = connectDesktop("com.example.multitouch-check");
    EXPECT_EQ(desktop->client().control({"multitouch", "devices"})["devices"].size(), 1u);
    EXPECT_THROW(desktop->client().control({"multitouch", "plug", "15", "11"}), SimDesktop::ClientError);
    EXPECT_THROW(desktop->client().control({"multitouch", "unplug", device}), SimDesktop::ClientError);
}

// A root too long for socket paths keeps its sockets in a runtime folder elsewhere; the framework
// finds them through the root's record.
TEST(MultitouchLongRoot, FrameworkFindsTheSessionOfItsRoot) {
    SimDesktop::ServerProcess::Options options;
    // 19 + 90 = 109 characters, more than the 104 bytes of macOS or the 108 of Linux that a socket
    // path may take.
    options.rootPrefix = "simdesk-multitouch-" + std::string(90, 'r');
    SimDesktop::ServerProcess server(options);
    // Makes sure the sockets really are elsewhere; otherwise the test would show nothing.
    ASSERT_FALSE(fs::exists(server.root() / "private/var/run/app"));
    SimDesktop::Client::Options controlOptions;
    controlOptions.socketPath = server.controlSocketPath();
    controlOptions.role = SimDesktop::Role::Control;
    controlOptions.autoStart = false;
    SimDesktop::Client control(controlOptions);
    control.control({"multitouch", "plug", "15", "11"});

    installOwnFrameworkCopy(server.root());
    Bridge bridge(server.root());
    EXPECT_EQ(bridge.start(), 1);
    // Devices are let go while the session still runs.
    bridge.stop();
    server.stop();
}

} // namespace
