// Each test runs in a process of its own (the bridge keeps the framework it loaded), so each
// chooses what its root holds at the framework paths.
#include "Vessprin/Bridge.h"

#include "SimDesktop/Frameworks/SimMultitouchControl.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

// Found by argument lookup only from the global namespace, where the C record lives.
bool operator==(const TavrinPoint &a, const TavrinPoint &b) {
    return a.id == b.id && a.x == b.x && a.y == b.y;
}

namespace {

namespace fs = std::filesystem;

// Both paths are relative, so install can place them below the test's root.
constexpr auto mainPath = "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
constexpr auto privatePath = "System/Library/PrivateFrameworks/MultitouchSupportPrivate.framework/Versions/A/"
                             "MultitouchSupportPrivate";

// Owns a copy of the points, so the record stays valid after the sink call returns.
struct Delivered {
    std::uintptr_t device;
    std::vector<TavrinPoint> points;
    double timestamp;
};

// Guards delivered, which sink fills and frames empties. They are globals because the sink is a
// plain function with no context argument.
std::mutex mutex;
std::vector<Delivered> delivered;

void sink(std::uintptr_t device, const TavrinPoint *points, std::int32_t count, double timestamp) {
    std::lock_guard lock(mutex);
    delivered.push_back({device, {points, points + count}, timestamp});
}

class Bridge : public testing::Test {
protected:
    void TearDown() override {
        // The bridge is stopped while the simulated devices still exist; the fixture's references
        // to them are released later, in the destructor.
        tavrin_stop();
        SimMTReset();
    }

    // Links `library` at `below` in the test's root and resolves the framework paths there.
    void install(const char *library, const char *below) {
        // The link cannot be created before its parent folders exist. A test calls this before its
        // first start, since a framework once loaded is kept.
        fs::create_directories((root / below).parent_path());
        fs::create_symlink(library, root / below);
        Vessprin::setSystemRoot(root.path());
    }

    // Takes the first sensor dimension, by default 15 and so large enough to be started, and keeps
    // the device for release in the destructor.
    MTDeviceRef plug(std::int32_t first = 15, std::uint32_t flags = 0) {
        MTDeviceRef device = SimMTAddDevice(first, 11, flags);
        devices.push_back(device);
        return device;
    }

    std::vector<Delivered> frames() {
        // Flushed before the lock is taken, because sink needs the same mutex to deliver what is
        // still queued. Emptying the list means the next call returns new frames only.
        SimMTFlush();
        std::lock_guard lock(mutex);
        return std::exchange(delivered, {});
    }

    void send(MTDeviceRef device, std::vector<SimMTContact> contacts, double timestamp = 12.5) {
        // A failed assertion here returns from this helper, not from the test that called it.
        ASSERT_EQ(
            SimMTSendFrame(device, contacts.data(), static_cast<std::int32_t>(contacts.size()), timestamp),
            0);
    }

    TestSupport::TemporaryFolder root;
    std::vector<MTDeviceRef> devices;

    ~Bridge() override {
        for (MTDeviceRef device : devices)
            MTRelease(device);
    }
};

TEST_F(Bridge, WithoutAFrameworkNothingStartsOnEveryCall) {
    Vessprin::setSystemRoot(root.path());
    tavrin_stop();
    EXPECT_EQ(tavrin_start(sink), -1);
    // A failed start is repeatable: the second call gives -1 again. That differs from 0, which
    // means a framework is there but no device was started.
    EXPECT_EQ(tavrin_start(sink), -1);
    tavrin_stop();
}

TEST_F(Bridge, AFrameworkMissingOneFunctionIsUnavailable) {
    install(SIMMT_INCOMPLETE_LIBRARY, mainPath);
    EXPECT_EQ(tavrin_start(sink), -1);
}

TEST_F(Bridge, TheLastOfTheFourPathsLoads) {
    install(SIMMT_LIBRARY, privatePath);
    plug();
    EXPECT_EQ(tavrin_start(sink), 1);
}

TEST_F(Bridge, StartsOnlyDevicesWithARealSensor) {
    install(SIMMT_LIBRARY, mainPath);
    EXPECT_EQ(tavrin_start(sink), 0) << "no device";
    // 9 is just below the limit and the 10 plugged in later just on it, so the last start counts
    // one device out of three.
    MTDeviceRef small = plug(9);
    plug(20, SimMTDimensionsFail);
    EXPECT_EQ(tavrin_start(sink), 0) << "a first dimension below 10, and one that cannot be read";
    send(small, {{4, 1, 0.5f, 0.5f}});
    EXPECT_TRUE(frames().empty());
    plug(10);
    EXPECT_EQ(tavrin_start(sink), 1);
}

TEST_F(Bridge, AnUnavailableDeviceListStartsNothing) {
    install(SIMMT_LIBRARY, mainPath);
    plug();
    SimMTSetDeviceListUnavailable(1);
    EXPECT_EQ(tavrin_start(sink), 0);
}

TEST_F(Bridge, ASecondStartReplacesTheFirstAndRegistersEachDeviceOnce) {
    install(SIMMT_LIBRARY, mainPath);
    MTDeviceRef trackpad = plug();
    ASSERT_EQ(tavrin_start(sink), 1);
    ASSERT_EQ(tavrin_start(sink), 1);
    send(trackpad, {{4, 1, 0.25f, 0.75f}});
    const auto got = frames();
    // A device registered twice would have delivered this frame twice.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].device, reinterpret_cast<std::uintptr_t>(trackpad));
}

TEST_F(Bridge, KeepsTheTouchingContactsOfEachFrameInOrder) {
    install(SIMMT_LIBRARY, mainPath);
    MTDeviceRef trackpad = plug();
    ASSERT_EQ(tavrin_start(sink), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first number of a contact is its state and the second its id. States 3 and 4 are kept, 1
    // and 7 dropped, which leaves ids 1, 3 and 5 in their original order.
    send(trackpad, {{4, 1, 0.1f, 0.2f},
                    {1, 2, 0.3f, 0.3f},
                    {3, 3, 0.5f, 0.6f},
                    {7, 4, 0.7f, 0.7f},
                    {4, 5, 0.9f, 0.95f}});
    // A NaN or infinite coordinate removes that contact alone; the rest of the frame still
    // arrives.
    send(trackpad, {{4, 1, nan, 0.2f}, {4, 2, 0.3f, INFINITY}, {3, 3, 0.5f, 0.6f}});
    // The empty frame has to come through, since it is the one that tells the receiver about the
    // lift.
    send(trackpad, {}, 13.0);
    const auto got = frames();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].points, (std::vector<TavrinPoint>{{1, 0.1f, 0.2f}, {3, 0.5f, 0.6f}, {5, 0.9f, 0.95f}}));
    EXPECT_EQ(got[0].timestamp, 12.5);
    EXPECT_EQ(got[1].points, (std::vector<TavrinPoint>{{3, 0.5f, 0.6f}}));
    EXPECT_TRUE(got[2].points.empty()) << "every finger lifted: an empty frame";
}

TEST_F(Bridge, DropsMalformedFramesWhole) {
    install(SIMMT_LIBRARY, mainPath);
    MTDeviceRef trackpad = plug();
    ASSERT_EQ(tavrin_start(sink), 1);
    // 33 records are one over the limit. The frame is not cut to 32 but dropped, while the last
    // one sent, with exactly 32, arrives in full.
    send(trackpad, std::vector<SimMTContact>(33, {4, 1, 0.5f, 0.5f}));
    send(trackpad, {{4, 1, 0.5f, 0.5f}}, std::numeric_limits<double>::infinity());
    send(trackpad, {{4, 1, 0.5f, 0.5f}}, std::numeric_limits<double>::quiet_NaN());
    // A count of 2 with no records behind it must be noticed before the first one is read.
    ASSERT_EQ(SimMTSendRawFrame(trackpad, nullptr, 2, 12.5), 0);
    send(trackpad, std::vector<SimMTContact>(32, {4, 1, 0.5f, 0.5f}));
    const auto got = frames();
    ASSERT_EQ(got.size(), 1u) << "33 records, non-finite times and null records are dropped";
    EXPECT_EQ(got[0].points.size(), 32u);
}

TEST_F(Bridge, NoSinkCallAfterStop) {
    install(SIMMT_LIBRARY, mainPath);
    MTDeviceRef trackpad = plug();
    ASSERT_EQ(tavrin_start(sink), 1);
    tavrin_stop();
    send(trackpad, {{4, 1, 0.5f, 0.5f}});
    EXPECT_TRUE(frames().empty());
    // Stopping again has no effect, and TearDown adds one more stop.
    tavrin_stop();
}

} // namespace
