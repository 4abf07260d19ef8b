#include "Tavrin/Verification/InputRuntimeVerification.h"
#include "Tavrin/Verification/RuntimeProbe.h"
#include "Tavrin/Verification/VerificationHarness.h"
#include "Tavrin/Verification/VirtualKeyboardRuntimeVerification.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::InputRuntimeVerification;
using Tavrin::RuntimeProbe;
using Tavrin::VerificationHarness;
using Tavrin::VirtualKeyboardRuntimeVerification;

} // namespace

TEST(VerificationHarness, DecimalsReadBackExactlyAndKeepAFraction) {
    EXPECT_EQ(VerificationHarness::decimal(800), "800.0");
    EXPECT_EQ(VerificationHarness::decimal(-120), "-120.0");
    EXPECT_EQ(VerificationHarness::decimal(0.1), "0.1");
    EXPECT_EQ(VerificationHarness::decimal(679.5), "679.5");
}

// A received-events list counts only whole: one element of another shape empties it.
TEST(InputRuntimeVerification, EventsAreAListOfObjectsWithIntegerValuesOrNothing) {
    using Json = nlohmann::json;
    const struct {
        const char *state;
        std::size_t count;
    } cases[] = {
        {R"({"events": [{"type": 10, "key": 123}, {"type": 22, "y": -3}]})", 2},
        {R"({"events": [{"type": 10, "key": 123}, {"type": 22, "y": 1.5}]})", 0},
        {R"({"events": [{"type": 10}, 7]})", 0},
        {R"({"events": {"type": 10}})", 0},
        {R"({})", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InputRuntimeVerification::events(Json::parse(c.state)).size(), c.count) << c.state;
}

TEST(RuntimeProbe, AnOptionsValueIsTheArgumentAfterItsFirstOccurrence) {
    const std::vector<std::string> arguments{"Tavrin",       "--target-pid", "12",
                                             "--verify-row", "--target-pid", "13"};
    EXPECT_EQ(RuntimeProbe::value(arguments, "--target-pid"), "12");
    EXPECT_EQ(RuntimeProbe::value(arguments, "--verify-row"), "--target-pid");
    EXPECT_EQ(RuntimeProbe::value({"Tavrin", "--target-pid"}, "--target-pid"), std::nullopt);
    EXPECT_EQ(RuntimeProbe::value(arguments, "--inspect-target"), std::nullopt);
}

TEST(VirtualKeyboardRuntimeVerification, OnlyTheVirtualKeyboardAsABuiltInAppleKeyboardMatches) {
    const struct {
        const char *line;
        bool matches;
    } cases[] = {
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1452,"ProductID":591,"Built-In":true})", true},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1452,"ProductID":591,"Built-In":1})", true},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1452,"ProductID":591,"Built-In":false})", false},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1452,"ProductID":591})", false},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1133,"ProductID":591,"Built-In":true})", false},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":1452,"ProductID":592,"Built-In":true})", false},
        {R"({"Product":"Tavrin Virtual Keyboard","VendorID":"1452","ProductID":591,"Built-In":true})", false},
        {R"([1452])", false},
        {"not json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VirtualKeyboardRuntimeVerification::isInternalAppleKeyboard(c.line), c.matches) << c.line;
}

// Only Fn changes are recorded (and kept from the system); other modifier changes pass.
TEST(VirtualKeyboardRuntimeVerification, TheTapRecordsFnChangesAndTheFailureLineShowsAllThreeFacts) {
    VirtualKeyboardRuntimeVerification::Capture capture;
    auto change = [](std::uint16_t keyCode, std::uint64_t flags) {
        auto event = SystemValues::Event::keyboard(keyCode, true);
        event.type = SystemValues::EventType::FlagsChanged;
        event.flags = flags;
        return event;
    };
    namespace KeyCode = SystemValues::KeyCode;
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Function, 0x800100)),
              Platform::TapVerdict::swallow);
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Shift, 0x20100)),
              Platform::TapVerdict::pass);
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::failureLine(capture, false),
              "FAIL: fn=[true] fallbacks=0 appleBuiltIn=false");
    VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Function, 0x100));
    capture.fallbackCount = 1;
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::failureLine(capture, true),
              "FAIL: fn=[true, false] fallbacks=1 appleBuiltIn=true");
}
