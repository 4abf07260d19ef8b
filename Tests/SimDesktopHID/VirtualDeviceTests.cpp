// The virtual HID keyboard and HID managers with the Fn element, as an application uses them.
#include "SystemToolSession.h"

#include "SimDesktop/Client/Tap.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/WaitFor.h"

#include <algorithm>
#include <mutex>

using TestSupport::waitFor;

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Passed as JSON text to `hid device create`. The tests find the device again by VendorID and
// ProductID in their hidutil matching, and compare Product with the name in its values, so a
// change here needs the same change there.
const Json VirtualKeyboard = {{"Product", "Tavrin Virtual Keyboard"},
                              {"Manufacturer", "Orvane"},
                              {"VendorID", 1452},
                              {"ProductID", 591},
                              {"UniqueID", "com.orvane.tavrin.virtual-keyboard"},
                              {"Built-In", true},
                              {"AppleVendorSupported", true},
                              {"HIDDefaultBehavior", true},
                              {"RegisterService", true}};

// A report as hex text: 130 digits are 65 bytes. The digits at index 1 and 3 are the low halves of
// the first two bytes, so the report starts 0303 for Fn down and 0300 for Fn up, with zeros after
// that.
std::string fnReport(bool down) {
    std::string hex(130, '0');
    hex[1] = '3';
    if (down)
        hex[3] = '3';
    return hex;
}

// Two connections take part: `app()` gives a client with an application's rights, while the
// inherited `control()` may also set the hooks. Notices to the application's client collect in
// `notices_`, in arrival order, for the tests to poll.
class VirtualDevice : public SystemToolSession {
protected:
    std::unique_ptr<SimDesktop::Client> app() {
        SimDesktop::Client::Options options;
        options.socketPath = server().socketPath();
        auto client = std::make_unique<SimDesktop::Client>(options);
        // The handler captures the fixture, so the client must not outlive it. The lock allows it
        // to run on another thread than the test's.
        client->setNoticeHandler([this](const std::string &name, const Json &body) {
            std::lock_guard lock(mutex_);
            // `notices()` filters on a name inside the body, so one is put there if missing: a
            // body that is no object becomes just {name}, and a body with a name of its own keeps
            // that one.
            notices_.push_back(body.is_object() ? body : Json{{"name", name}});
            if (!notices_.back().contains("name"))
                notices_.back()["name"] = name;
        });
        return client;
    }
    std::vector<Json> notices(const std::string &name) {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto &n : notices_)
            if (n.value("name", "") == name)
                out.push_back(n);
        return out;
    }

    std::mutex mutex_;
    std::vector<Json> notices_;
};

TEST_F(VirtualDevice, NotActiveUntilTheReadyDelayHasPassed) {
    auto client = app();
    // A delay no loaded machine outlasts: the device is certainly not ready when the report comes.
    control({"hid", "device", "ready-delay", "60000"});
    const auto id = client->control({"hid", "device", "create", VirtualKeyboard.dump()})["registryId"]
                        .get<std::uint64_t>();
    // The report itself is well formed, so the error comes from the device not being ready.
    EXPECT_THROW(client->control({"hid", "device", "dispatch", std::to_string(id), fnReport(true)}),
                 SimDesktop::ClientError);
    EXPECT_EQ(control({"hid", "device", "state", std::to_string(id)})["ready"], false);
    EXPECT_TRUE(notices("hidDeviceReady").empty());
}

TEST_F(VirtualDevice, FnReportsEnterAtTheHidPointAndReachManagers) {
    auto client = app();
    const Json manager = client->control({"hid", "manager", "open"});
    ASSERT_EQ(manager["ioReturn"], 0);
    const auto id = client->control({"hid", "device", "create", VirtualKeyboard.dump()})["registryId"]
                        .get<std::uint64_t>();
    const std::string listed =
        hidutil({"list", "--ndjson", "--matching", R"({"VendorID":1452,"ProductID":591})"}).out;
    // Parsing needs exactly one JSON document: empty output, or a second matching line, would
    // throw.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(Json::parse(listed)["Built-In"], true);
    ASSERT_TRUE(waitFor([&] { return !notices("hidDeviceReady").empty(); }));

    std::vector<std::pair<std::int64_t, std::uint64_t>> seen;
    auto tap = SimDesktop::Tap::create(
        *client, SimDesktop::TapPoint::HID, SimDesktop::TapPlacement::Head,
        SimDesktop::TapOptions::ListenOnly, SimDesktop::eventMaskBit(SimDesktop::EventType::FlagsChanged),
        [&](SimDesktop::Event &e) {
            seen.emplace_back(e.integerField(SimDesktop::EventField::KeyboardKeycode), e.flags);
            return true;
        });
    ASSERT_TRUE(tap);
    client->control({"hid", "device", "dispatch", std::to_string(id), fnReport(true)});
    client->control({"hid", "device", "dispatch", std::to_string(id), fnReport(false)});
    dispatchUntil(*tap, [&] { return seen.size() >= 2; });
    ASSERT_EQ(seen.size(), 2u);
    // Both reports give the same key code; bit 0x800000 in the flags tells the press from the
    // release.
    EXPECT_EQ(seen[0].first, 63);
    EXPECT_EQ(seen[0].second & 0x800000, 0x800000u);
    EXPECT_EQ(seen[1].second & 0x800000, 0u);
    // Values reach the manager as notices, apart from the tap, so they need a wait of their own.
    // Two reports make two values, the press first.
    ASSERT_TRUE(waitFor([&] { return notices("hidValue").size() == 2; }));
    const Json down = notices("hidValue")[0];
    EXPECT_EQ(down["usagePage"], 0xFF00);
    EXPECT_EQ(down["usage"], 3);
    EXPECT_EQ(down["value"], 1);
    EXPECT_EQ(down["product"], "Tavrin Virtual Keyboard");

    // Wrong reports and an injected failure are dispatch errors. A refused report changes
    // nothing: the failure armed before it waits for the next good report.
    auto refusal = [&](const std::string &report) -> std::string {
        try {
            client->control({"hid", "device", "dispatch", std::to_string(id), report});
        } catch (const SimDesktop::ClientError &e) {
            return e.what();
        }
        return "accepted";
    };
    control({"hid", "device", "fail-dispatch", "1"});
    // Too short, no hex digits, a wrong first byte (00 for 03), and a wrong second byte: replacing
    // index 3 turns 0303 into 0307.
    for (const std::string &bad :
         {std::string("0303"), std::string("zz"), std::string(130, '0'), fnReport(true).replace(3, 1, "7")}) {
        const std::string message = refusal(bad);
        EXPECT_NE(message, "accepted") << bad;
        // That text belongs to the armed failure. Not finding it here shows that a malformed
        // report was refused before the failure was used up.
        EXPECT_EQ(message.find("could not be dispatched"), std::string::npos) << message;
    }
    EXPECT_NE(refusal(fnReport(true)).find("could not be dispatched"), std::string::npos);

    // The device goes with its creator's connection.
    client.reset();
    EXPECT_TRUE(waitFor([&] {
        return hidutil({"list", "--ndjson", "--matching", R"({"ProductID":591})"}).out.empty();
    }));
}

TEST_F(VirtualDevice, NoVirtualDeviceBeforeVersion15OrWhenRefused) {
    auto client = app();
    control({"os-version", "set", "14.6"});
    EXPECT_THROW(client->control({"hid", "device", "create", VirtualKeyboard.dump()}),
                 SimDesktop::ClientError);
    control({"os-version", "set", "15.0"});
    // Fails one creation: the next attempt throws and the one after it succeeds with no command to
    // disarm the hook.
    control({"hid", "device", "fail-create"});
    EXPECT_THROW(client->control({"hid", "device", "create", VirtualKeyboard.dump()}),
                 SimDesktop::ClientError);
    EXPECT_NO_THROW(client->control({"hid", "device", "create", VirtualKeyboard.dump()}));
    // Exactly one device: the refused attempts left nothing behind.
    const std::string listed = hidutil({"list", "--ndjson", "--matching", R"({"ProductID":591})"}).out;
    // Each listed service ends with a newline, so newlines count devices.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;
    // Hooks are not the application's to set.
    EXPECT_THROW(client->control({"hid", "device", "fail-create"}), SimDesktop::ClientError);
}

TEST_F(VirtualDevice, KeyboardFnValuesCarryTheProductWhenThereIsOne) {
    auto client = app();
    // Affects the next open alone, and the code comes back as `ioReturn` in a normal reply, not as
    // an exception.
    control({"hid", "manager", "fail-open", "0xE00002E2"});
    EXPECT_EQ(client->control({"hid", "manager", "open"})["ioReturn"], 0xE00002E2u);
    ASSERT_EQ(client->control({"hid", "manager", "open"})["ioReturn"], 0);
    const auto named = control({"hid", "keyboard", "add",
                                R"({"Product":"Desk Keyboard","VendorID":1,"ProductID":2})"})["registryId"];
    const auto anonymous =
        control({"hid", "keyboard", "add", R"({"VendorID":1,"ProductID":3})"})["registryId"];
    // The order of these two presses decides which notice is at index 0 and which at 1 below.
    control({"hid", "fn", std::to_string(named.get<std::uint64_t>()), "down"});
    control({"hid", "fn", std::to_string(anonymous.get<std::uint64_t>()), "down"});
    ASSERT_TRUE(waitFor([&] { return notices("hidValue").size() == 2; }));
    EXPECT_EQ(notices("hidValue")[0]["product"], "Desk Keyboard");
    EXPECT_FALSE(notices("hidValue")[1].contains("product"));
    // The service list and the mapping are the tools' and the harness's, not an application's.
    EXPECT_THROW(client->control({"hid", "list"}), SimDesktop::ClientError);
}

} // namespace
