/*
 * Tests a simulated multitouch library from both sides: the SimMT functions plug in devices and
 * send frames, while the MT functions are what a client calls to list, start and stop them. A sent
 * frame reaches record on the library's own thread, which copies it into the shared received list;
 * takeReceived flushes the library and hands that list to the test. The Multitouch fixture resets
 * this state around each test and releases the devices it plugged in. The last test loads the
 * library by path and looks up its entry points by name.
 */
#include "SimDesktop/Frameworks/SimMultitouchControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace SimDesktopTools {
namespace {

struct Contact {
    int32_t state, id;
    float x, y;
};

// Holds copies, so a test can inspect a frame after the callback has returned. nullRecords and
// count are kept apart from contacts because a null pointer with a count of 3 leaves contacts
// empty, just as an empty frame does. record fills the fields by position, so their order matters.
struct ReceivedFrame {
    MTDeviceRef device;
    bool nullRecords;
    int32_t count;
    double timestamp;
    int32_t number;
    std::vector<Contact> contacts;
    std::thread::id thread;
};

// What the callback saw; the callback is a plain function, as a C client registers it.
std::mutex receivedMutex;
// Written on the library's thread and emptied on the test's, so it is touched only under
// receivedMutex. It is global because the callback's parameters leave no room for a context
// pointer.
std::vector<ReceivedFrame> received;
std::atomic<int> slowCallbackMilliseconds{0};
std::atomic<bool> inCallback{false};

// inCallback is raised first and lowered last, after the sleep and the push, so a stop that
// returned too early would find it still true.
void record(MTDeviceRef device, const void *records, int32_t count, double timestamp, int32_t number) {
    inCallback = true;
    ReceivedFrame frame{device, records == nullptr, count, timestamp, number, {}, std::this_thread::get_id()};
    // Testing records keeps a null pointer with a positive count from being read; a count of zero
    // or less also reads nothing.
    for (int32_t i = 0; records && i < count; ++i)
        frame.contacts.push_back({MTRecordInt32(records, i, MTRecordStateOffset),
                                  MTRecordInt32(records, i, MTRecordIdentifierOffset),
                                  MTRecordFloat(records, i, MTRecordXOffset),
                                  MTRecordFloat(records, i, MTRecordYOffset)});
    // The sleep comes before the lock is taken, so a slow callback does not hold receivedMutex
    // while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(slowCallbackMilliseconds.load()));
    {
        std::lock_guard lock(receivedMutex);
        received.push_back(std::move(frame));
    }
    inCallback = false;
}

std::vector<ReceivedFrame> takeReceived() {
    // Flush before locking: record needs the same mutex to finish, so waiting for the callback
    // thread while holding it could block both sides.
    SimMTFlush();
    std::lock_guard lock(receivedMutex);
    // exchange leaves an empty list behind, so the next call returns only frames that arrived
    // since this one.
    return std::exchange(received, {});
}

int32_t countListed() {
    MTListRef list = MTDeviceCreateList();
    const int32_t count = MTListGetCount(list);
    MTRelease(list);
    return count;
}

class Multitouch : public testing::Test {
protected:
    void SetUp() override {
        SimMTReset();
        // The result is dropped on purpose: frames left over from an earlier test must not be
        // counted in this one.
        takeReceived();
        slowCallbackMilliseconds = 0;
    }
    void TearDown() override {
        // Release comes last because the other two calls still use the handle. Tests may already
        // have stopped, unregistered or unplugged a device, or never started it, so these calls
        // have to cope with being repeated or not needed.
        for (MTDeviceRef device : devices_) {
            MTDeviceStop(device);
            MTUnregisterContactFrameCallback(device, record);
            MTRelease(device);
        }
        SimMTReset();
    }
    // The fixture keeps the reference and releases it in TearDown, so a test must not release a
    // device it got from here.
    MTDeviceRef plug(int32_t first = 15, int32_t second = 10, uint32_t flags = 0) {
        devices_.push_back(SimMTAddDevice(first, second, flags));
        return devices_.back();
    }
    MTDeviceRef plugAndStart() {
        MTDeviceRef device = plug();
        MTRegisterContactFrameCallback(device, record);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so
        // cannot be used in a function that returns one.
        EXPECT_EQ(MTDeviceStart(device, 0), 0);
        return device;
    }

private:
    std::vector<MTDeviceRef> devices_;
};

TEST_F(Multitouch, ListsPluggedDevicesWithTheirDimensions) {
    EXPECT_EQ(countListed(), 0) << "a session starts with no devices";
    MTDeviceRef trackpad = plug(15, 11);
    MTDeviceRef failing = plug(20, 20, SimMTDimensionsFail);

    MTListRef list = MTDeviceCreateList();
    ASSERT_EQ(MTListGetCount(list), 2);
    EXPECT_EQ(MTListGetDevice(list, 0), trackpad);
    EXPECT_EQ(MTListGetDevice(list, 1), failing);
    // With two devices the valid indexes are 0 and 1; one past the end must give null.
    EXPECT_EQ(MTListGetDevice(list, 2), nullptr);
    int32_t first = -1, second = -1;
    EXPECT_EQ(MTDeviceGetSensorDimensions(trackpad, &first, &second), 0);
    EXPECT_EQ(first, 15);
    EXPECT_EQ(second, 11);
    // Setting the value back to -1 makes it visible whether a failed query writes to its output.
    first = -1;
    EXPECT_NE(MTDeviceGetSensorDimensions(failing, &first, &second), 0);
    EXPECT_EQ(first, -1);
    MTRelease(list);

    SimMTSetDeviceListUnavailable(1);
    // An unavailable list is null, unlike the empty list with a count of 0 that a session without
    // devices gives.
    EXPECT_EQ(MTDeviceCreateList(), nullptr);
}

TEST_F(Multitouch, FramesReachTheCallbackOnTheLibrarysThreadInOrder) {
    MTDeviceRef device = plugAndStart();
    const SimMTContact frame[] = {{4, 1, 0.1f, 0.2f}, {1, 2, 0.3f, 0.4f}, {3, 3, 0.5f, 0.6f}};
    // 100.25 and 100.5 are exact in binary, so the timestamps can be compared for equality.
    ASSERT_EQ(SimMTSendFrame(device, frame, 3, 100.25), 0);
    ASSERT_EQ(SimMTSendFrame(device, nullptr, 0, 100.5), 0);

    const auto frames = takeReceived();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].device, device);
    EXPECT_NE(frames[0].thread, std::this_thread::get_id());
    EXPECT_EQ(frames[0].timestamp, 100.25);
    ASSERT_EQ(frames[0].contacts.size(), 3u);
    EXPECT_EQ(frames[0].contacts[1].state, 1);
    EXPECT_EQ(frames[0].contacts[1].id, 2);
    EXPECT_EQ(frames[0].contacts[2].x, 0.5f);
    EXPECT_EQ(frames[0].contacts[2].y, 0.6f);
    EXPECT_EQ(frames[1].count, 0);
    // Only the step between frame numbers is checked, so the library may start counting anywhere.
    EXPECT_EQ(frames[1].number, frames[0].number + 1);
}

// Malformed frames reach the client exactly as sent: the client is the one that must cope.
struct MalformedFrame {
    const char *what;
    // send runs on the test's thread, and check runs there too, once takeReceived has returned the
    // frame.
    std::function<void(MTDeviceRef)> send;
    std::function<void(const ReceivedFrame &)> check;
};

const float nan = std::numeric_limits<float>::quiet_NaN();

const MalformedFrame malformedFrames[] = {
    {"33 records",
     [](MTDeviceRef d) {
         std::vector<SimMTContact> contacts(33, SimMTContact{4, 1, 0.5f, 0.5f});
         SimMTSendFrame(d, contacts.data(), 33, 1.0);
     },
     [](const ReceivedFrame &f) { EXPECT_EQ(f.contacts.size(), 33u); }},
    {"null records with a positive count", [](MTDeviceRef d) { SimMTSendRawFrame(d, nullptr, 3, 1.0); },
     [](const ReceivedFrame &f) {
         EXPECT_TRUE(f.nullRecords);
         EXPECT_EQ(f.count, 3);
     }},
    {"non-finite timestamp",
     [](MTDeviceRef d) {
         const SimMTContact c{4, 1, 0.5f, 0.5f};
         SimMTSendFrame(d, &c, 1, std::numeric_limits<double>::infinity());
     },
     [](const ReceivedFrame &f) { EXPECT_TRUE(std::isinf(f.timestamp)); }},
    {"NaN coordinates",
     [](MTDeviceRef d) {
         const SimMTContact c[] = {{4, 1, nan, 0.5f}, {4, 2, 0.5f, nan}};
         SimMTSendFrame(d, c, 2, 1.0);
     },
     [](const ReceivedFrame &f) {
         // The ASSERT leaves only this lambda, but that is enough to keep the lines below from
         // indexing a vector that is too short.
         ASSERT_EQ(f.contacts.size(), 2u);
         // isnan is needed because NaN never equals itself, so EXPECT_EQ would fail on a correct
         // frame.
         EXPECT_TRUE(std::isnan(f.contacts[0].x));
         EXPECT_TRUE(std::isnan(f.contacts[1].y));
     }},
    {"hovering states",
     [](MTDeviceRef d) {
         const SimMTContact c[] = {
             {1, 1, 0.1f, 0.1f}, {2, 2, 0.2f, 0.2f}, {5, 3, 0.3f, 0.3f}, {7, 4, 0.4f, 0.4f}};
         SimMTSendFrame(d, c, 4, 1.0);
     },
     [](const ReceivedFrame &f) {
         ASSERT_EQ(f.contacts.size(), 4u);
         EXPECT_EQ(f.contacts[0].state, 1);
         EXPECT_EQ(f.contacts[3].state, 7);
     }},
};

// Multitouch already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MultitouchMalformed : public Multitouch, public testing::WithParamInterface<MalformedFrame> {};

TEST_P(MultitouchMalformed, IsDeliveredAsSent) {
    MTDeviceRef device = plugAndStart();
    GetParam().send(device);
    const auto frames = takeReceived();
    ASSERT_EQ(frames.size(), 1u);
    GetParam().check(frames[0]);
}

INSTANTIATE_TEST_SUITE_P(Frames, MultitouchMalformed, testing::ValuesIn(malformedFrames),
                         [](const auto &info) {
                             // Same mapping as for the archive tests: "33 records" becomes
                             // 33_records, and the results must stay unique.
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Each device misses one condition for delivery, and a single check at the end covers all four.
TEST_F(Multitouch, NothingArrivesForStoppedUnregisteredOrUnpluggedDevices) {
    const SimMTContact contact{4, 1, 0.5f, 0.5f};
    MTDeviceRef notStarted = plug();
    MTRegisterContactFrameCallback(notStarted, record);
    SimMTSendFrame(notStarted, &contact, 1, 1.0);

    MTDeviceRef stopped = plugAndStart();
    MTDeviceStop(stopped);
    SimMTSendFrame(stopped, &contact, 1, 1.0);

    MTDeviceRef unregistered = plugAndStart();
    MTUnregisterContactFrameCallback(unregistered, record);
    SimMTSendFrame(unregistered, &contact, 1, 1.0);

    MTDeviceRef unplugged = plugAndStart();
    SimMTRemoveDevice(unplugged);
    SimMTSendFrame(unplugged, &contact, 1, 1.0);
    // Four devices were plugged in and one removed. Stopping or unregistering a device does not
    // take it off the list.
    EXPECT_EQ(countListed(), 3);
    EXPECT_NE(MTDeviceStart(unplugged, 0), 0);

    EXPECT_TRUE(takeReceived().empty());
}

TEST_F(Multitouch, StopWaitsForACallbackInFlight) {
    MTDeviceRef device = plugAndStart();
    slowCallbackMilliseconds = 150;
    const SimMTContact contact{4, 1, 0.5f, 0.5f};
    SimMTSendFrame(device, &contact, 1, 1.0);
    SimMTSendFrame(device, &contact, 1, 2.0);
    // Without this wait the stop could come before the first callback began, and the test would no
    // longer cover a callback in flight.
    while (!inCallback)
        std::this_thread::yield();

    MTDeviceStop(device);
    EXPECT_FALSE(inCallback) << "a client may free what its callback uses once stop returns";
    // The second frame was sent while the first was due to take 150 ms. Stop must drop it, so just
    // one frame is recorded even after the flush in takeReceived.
    EXPECT_EQ(takeReceived().size(), 1u);
}

TEST_F(Multitouch, AHandleOutlivesItsDeviceAndTheListsThatHeldIt) {
    // Added directly and not through plug, because this test gives up its own reference early and
    // TearDown must not release it again.
    MTDeviceRef device = SimMTAddDevice(12, 8, 0);
    MTListRef fromLibrary = MTDeviceCreateList();
    MTListRef kept = MTListCreateMutable();
    // Appending must take a reference of its own, since the list the device came from is released
    // on the next line.
    ASSERT_EQ(MTListAppend(kept, MTListGetDevice(fromLibrary, 0)), 0);
    MTRelease(fromLibrary);
    SimMTRemoveDevice(device);
    MTRelease(device);

    // Only `kept` holds the device now; a client stops it and asks about it safely.
    MTDeviceRef held = MTListGetDevice(kept, 0);
    int32_t first = 0, second = 0;
    EXPECT_EQ(MTDeviceGetSensorDimensions(held, &first, &second), 0);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(MTDeviceStop(held), 0);
    MTUnregisterContactFrameCallback(held, record);
    // held was borrowed from the list and is not released separately; it must not be used after
    // this.
    MTRelease(kept);
}

TEST(MultitouchLibrary, EntryPointsResolveByName) {
    const char *names[] = {
        "MTDeviceCreateList", "MTRegisterContactFrameCallback",   "MTDeviceStart",
        "MTDeviceStop",       "MTUnregisterContactFrameCallback", "MTDeviceGetSensorDimensions"};
    void *library = dlopen(SIMDESK_MULTITOUCH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "deliverLoop"), nullptr) << "only the C entry points are exported";
    // The same file loaded by path is the instance this process feeds.
    EXPECT_EQ(dlsym(library, "SimMTAddDevice"), reinterpret_cast<void *>(&SimMTAddDevice));

    void *incomplete = dlopen(SIMDESK_MULTITOUCH_INCOMPLETE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(incomplete, nullptr) << dlerror();
    // This library lacks one entry point but has the others looked up here, so a client can be
    // tested against a partial match.
    EXPECT_EQ(dlsym(incomplete, "MTDeviceStop"), nullptr);
    EXPECT_NE(dlsym(incomplete, "MTDeviceStart"), nullptr);
    dlclose(incomplete);
    dlclose(library);
}

} // namespace
} // namespace SimDesktopTools
