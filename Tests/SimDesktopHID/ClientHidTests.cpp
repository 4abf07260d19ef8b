// The program's side of the HID system: a virtual Fn keyboard and a manager of the Fn element.
#include "SystemToolSession.h"

#include "Platform/SimDesktop/ClientHid.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <chrono>
#include <future>

using TestSupport::waitFor;

namespace {

using Json = nlohmann::json;

Platform::VirtualHidProperties keyboard() {
    Platform::VirtualHidProperties p;
    p.descriptor.assign(84, 0);
    p.vendorID = 0x05AC;
    p.productID = 0x024F;
    p.product = "Tavrin Virtual Keyboard";
    p.manufacturer = "Orvane";
    p.uniqueID = "com.orvane.tavrin.virtual-keyboard";
    p.extraTrueProperties = {"AppleVendorSupported", "Built-In", "HIDDefaultBehavior", "RegisterService"};
    return p;
}

std::vector<std::uint8_t> fn(bool down) {
    std::vector<std::uint8_t> report(65, 0);
    report[0] = 3;
    report[1] = down ? 3 : 0;
    return report;
}

class ClientHid : public SystemToolSession {};

TEST_F(ClientHid, VirtualFnReachesManagersInOrderAndFailuresAreReported) {
    Platform::Simulated::ClientHid hid(server().socketPath());
    std::vector<Platform::HidValue> values;
    std::unique_ptr<Platform::HidManager> manager;
    ASSERT_EQ(hid.openManager(
                  0xFF00, 3, [&](const Platform::HidValue &v) { values.push_back(v); }, manager),
              0);
    bool ready = false;
    auto device = hid.createVirtualDevice(keyboard(), [&] { ready = true; });
    ASSERT_TRUE(device);
    ASSERT_TRUE(waitFor([&] { return ready; }));
    EXPECT_TRUE(device->isReady());
    const Json listed = Json::parse(hidutil({"list", "--ndjson", "--matching", R"({"ProductID":591})"}).out);
    EXPECT_EQ(listed["VendorID"], 1452);
    EXPECT_EQ(listed["Built-In"], true);

    std::vector<bool> done;
    control({"hid", "device", "fail-dispatch", "1"});
    device->dispatchInputReport(fn(true), 1, [&](bool ok) { done.push_back(ok); });
    device->dispatchInputReport(fn(true), 2, [&](bool ok) { done.push_back(ok); });
    device->dispatchInputReport(fn(false), 3, [&](bool ok) { done.push_back(ok); });
    ASSERT_TRUE(waitFor([&] { return done.size() == 3 && values.size() == 2; }));
    EXPECT_EQ(done, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(values[0].value, 1);
    EXPECT_EQ(values[1].value, 0);
    EXPECT_EQ(values[0].product, "Tavrin Virtual Keyboard");
    EXPECT_EQ(control({"modifiers"})["hid"].get<std::uint64_t>() & 0x800000, 0u);

    // Released: gone from the service list; a released manager gets nothing more.
    device.reset();
    EXPECT_TRUE(hidutil({"list", "--ndjson", "--matching", R"({"ProductID":591})"}).out.empty());
    manager.reset();
    const auto added = control({"hid", "keyboard", "add", R"({"Product":"K","VendorID":1,"ProductID":2})"});
    control({"hid", "fn", std::to_string(added["registryId"].get<std::uint64_t>()), "down"});
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(values.size(), 2u);
}

// A device released while its ready notice waits on the main thread never reports ready: its
// owner may by then hold a newer device that the system has not activated yet.
TEST_F(ClientHid, AReleasedDevicesQueuedReadinessIsDropped) {
    control({"hid", "device", "ready-delay", "0"});
    Platform::Simulated::ClientHid hid(server().socketPath());
    bool ready = false;
    auto device = hid.createVirtualDevice(keyboard(), [&] { ready = true; });
    ASSERT_TRUE(device);
    // The reader thread records readiness at once; the callback waits for the main loop, which
    // runs nothing while a thread of no loop of its own waits for the readiness.
    auto readiness =
        std::async(std::launch::async, [&] { return waitFor([&] { return device->isReady(); }); });
    ASSERT_TRUE(readiness.get());
    device.reset();
    bool drained = false; // queued after the notice, so it runs after it
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return drained; }));
    EXPECT_FALSE(ready);
}

TEST_F(ClientHid, NeverReadyBeforeVersion15AndOpenFailuresGiveTheirCode) {
    control({"os-version", "set", "14.6"});
    Platform::Simulated::ClientHid hid(server().socketPath());
    EXPECT_EQ(hid.createVirtualDevice(keyboard(), [] {}), nullptr);
    control({"hid", "manager", "fail-open", "0xE00002E2"});
    std::unique_ptr<Platform::HidManager> manager;
    EXPECT_EQ(static_cast<std::uint32_t>(hid.openManager(
                  0xFF00, 3, [](const Platform::HidValue &) {}, manager)),
              0xE00002E2u);
    EXPECT_FALSE(manager);
}

} // namespace
