// hidutil's two output shapes, its faults, and the key mapping applied to hardware keys.
#include "SystemToolSession.h"

#include "SimDesktop/Client/Tap.h"
#include "SimDesktop/Protocol/SystemValues.h"

namespace {

using Json = nlohmann::json;

// Each usage is one number with the HID usage page in its upper 32 bits and the key's usage in its
// lower ones. 30064771129 is 0x700000039, which is page 7 (keyboard) with usage 0x39, Caps Lock.
// 30064771296 is 0x7000000E0, the same page with usage 0xE0, Left Control.
const std::string CapsToControl =
    R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771296}]})";

// Tests compare this byte for byte with the tool's output, so the indentation and the final
// newline count. The destination is printed before the source, although the JSON above gives them
// the other way round.
const std::string CapsPlist = "(\n"
                              "        {\n"
                              "        HIDKeyboardModifierMappingDst = 30064771296;\n"
                              "        HIDKeyboardModifierMappingSrc = 30064771129;\n"
                              "    }\n"
                              ")\n";

class Hidutil : public SystemToolSession {};

TEST_F(Hidutil, SetThenGetInBothShapes) {
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).out, "(null)\n");
    const auto set = hidutil({"property", "--set", CapsToControl});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).out, CapsPlist);

    // The table shape: one row per keyboard service, the value spanning lines.
    control({"tool", "fault", "hidutil", "table"});
    const std::string table = hidutil({"property", "--get", "UserKeyMapping"}).out;
    // Searching backwards from position 0 can match only at the start, so this means "begins with"
    // and gives 0 on success.
    EXPECT_EQ(table.rfind("RegistryID  Key               Value\n", 0), 0u) << table;
    EXPECT_NE(table.find("UserKeyMapping    (\n"), std::string::npos) << table;
    EXPECT_EQ(control({"hid", "mapping"})[0]["mapping"],
              Json::parse(CapsToControl)["UserKeyMapping"]); // the harness reads the mapping directly
}

// Usages may be written in hexadecimal, as people copy them from the usage tables.
TEST_F(Hidutil, HexadecimalUsagesAreReadLikeDecimalOnes) {
    // Hexadecimal numbers are not valid JSON, so this argument cannot be built or checked with
    // Json here. One prefix is 0x and the other 0X, to cover both spellings, and the decimal
    // output expected below shows that they were read as the same two usages.
    const auto set = hidutil({"property", "--set",
                              R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":0x700000039,)"
                              R"("HIDKeyboardModifierMappingDst":0X7000000e0}]})"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).out, CapsPlist);
}

TEST_F(Hidutil, KeyboardsThatDisagreeArePrintedAsATable) {
    // The session already has one keyboard, so this one makes a second service that can hold a
    // mapping of its own.
    const Json added =
        control({"hid", "keyboard", "add", R"({"VendorID":1234,"ProductID":1,"Built-In":false})"});
    hidutil({"property", "--set", CapsToControl});
    // The set above reached both keyboards. Emptying the mapping of the added one alone makes them
    // differ, so the table comes from real state here and not from a queued fault.
    control({"hid", "mapping", "[]", "--service", std::to_string(added["registryId"].get<std::uint64_t>())});
    const std::string out = hidutil({"property", "--get", "UserKeyMapping"}).out;
    EXPECT_EQ(out.rfind("RegistryID", 0), 0u) << out;
    // A keyboard with an empty mapping still gets its row, with (null) as the value.
    EXPECT_NE(out.find("UserKeyMapping    (null)"), std::string::npos) << out;
}

TEST_F(Hidutil, FaultsOfTheMapping) {
    hidutil({"property", "--set", CapsToControl});
    // Garbage once, then the real answer.
    control({"tool", "fault", "hidutil", "garbage", "--match", "--get"});
    EXPECT_NE(hidutil({"property", "--get", "UserKeyMapping"}).out, CapsPlist);
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).out, CapsPlist);
    // A set that is not taken succeeds but changes nothing.
    control({"hid", "reset"});
    // The reset just before matters: with the mapping from the start of the test still in place,
    // the last get could not show (null).
    control({"tool", "fault", "hidutil", "not-taken"});
    EXPECT_EQ(hidutil({"property", "--set", CapsToControl}).status, 0);
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).out, "(null)\n");
}

TEST_F(Hidutil, BadArgumentsGetAUsageErrorNotACrash) {
    // In order: no command, a command without an action, a missing value, broken JSON, a negative
    // usage, an object without UserKeyMapping, a filter that is not an object, and an unknown
    // command.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"property"},
        {"property", "--set"},
        {"property", "--set", "{not json"},
        {"property", "--set", R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":-1}]})"},
        {"property", "--set", R"({"Other":1})"},
        {"list", "--matching", "[1]"},
        {"frobnicate"},
    };
    for (const auto &args : cases) {
        const auto r = hidutil(args);
        EXPECT_NE(r.status, 0) << testing::PrintToString(args);
        EXPECT_FALSE(r.err.empty());
        EXPECT_LT(r.status, 128) << "died by a signal";
    }
    // Checked once after all the cases: no rejected set may have left even part of a mapping
    // behind.
    EXPECT_EQ(control({"hid", "mapping"})[0]["mapping"], Json::array());
}

TEST_F(Hidutil, ListMatchesEveryFilterKey) {
    control(
        {"hid", "keyboard", "add", R"({"VendorID":1234,"ProductID":7,"Built-In":false,"Transport":"USB"})"});
    const std::string all = hidutil({"list", "--ndjson"}).out;
    // The output has one JSON object per line, so newlines count keyboards: the session's own and
    // the one just added.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
    const std::string builtIn = hidutil({"list", "--ndjson", "--matching", R"({"Built-In":true})"}).out;
    // This must stop the test on failure, because parsing two objects or none as a single JSON
    // value would throw.
    ASSERT_EQ(std::count(builtIn.begin(), builtIn.end(), '\n'), 1);
    const Json line = Json::parse(builtIn);
    for (const char *key :
         {"Product", "VendorID", "ProductID", "Built-In", "Transport", "Manufacturer", "UniqueID"})
        EXPECT_TRUE(line.contains(key)) << key;
    // The vendor matches the added keyboard but the product, 7, does not. A filter selects a
    // keyboard only when all its keys agree, and no match prints nothing.
    EXPECT_EQ(hidutil({"list", "--ndjson", "--matching", R"({"VendorID":1234,"ProductID":8})"}).out, "");
}

// Caps Lock mapped to Left Control below every tap: a HID tap sees Control, not Caps Lock.
TEST_F(Hidutil, MappingAppliesToHardwareKeysOnly) {
    SimDesktop::Client::Options options;
    options.socketPath = server().socketPath();
    SimDesktop::Client client(options);
    // One entry per event that the tap sees: the keycode, then the modifier flags. The callback
    // runs inside dispatchUntil on this thread, so the vector needs no lock.
    std::vector<std::pair<std::int64_t, std::uint64_t>> seen;
    auto tap = SimDesktop::Tap::create(
        client, SimDesktop::TapPoint::HID, SimDesktop::TapPlacement::Head, SimDesktop::TapOptions::ListenOnly,
        SimDesktop::eventMaskBit(SimDesktop::EventType::FlagsChanged), [&](SimDesktop::Event &e) {
            seen.emplace_back(e.integerField(SimDesktop::EventField::KeyboardKeycode), e.flags);
            return true;
        });
    ASSERT_TRUE(tap);
    // Presses and releases Caps Lock and returns the first event seen, or keycode -1 if none
    // arrived in time, which then fails the comparisons instead of reading an empty vector.
    auto pressCaps = [&] {
        seen.clear();
        control({"key", "down", "57"});
        control({"key", "up", "57"});
        dispatchUntil(*tap, [&] { return seen.size() >= 1; });
        return seen.empty() ? std::pair<std::int64_t, std::uint64_t>{-1, 0} : seen.front();
    };
    ASSERT_EQ(hidutil({"property", "--set", CapsToControl}).status, 0);
    const auto mapped = pressCaps();
    // Events carry virtual keycodes, not HID usages: Left Control is 59 here but 0xE0 in the
    // mapping. Flag 0x40000 is Control and 0x10000 is Caps Lock, so both the key and its modifier
    // must have changed.
    EXPECT_EQ(mapped.first, 59);
    EXPECT_EQ(mapped.second & 0x40000, 0x40000u);
    EXPECT_EQ(mapped.second & 0x10000, 0u);
    // A HID service reset loses the mapping: Caps Lock is itself again.
    control({"hid", "reset"});
    const auto plain = pressCaps();
    EXPECT_EQ(plain.first, 57);
    EXPECT_EQ(plain.second & 0x10000, 0x10000u);
}

} // namespace
