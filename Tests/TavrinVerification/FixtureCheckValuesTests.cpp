/*
 * Checks the functions that turn values gathered at run time into verdicts and failure texts:
 * number formatting, event list reading, wheel verdicts, option lookup, keyboard line matching and
 * the recording of Fn changes. The tests call these functions directly with literal input, so the
 * outcome depends only on the values written here. Larger tests are tables with one input and its
 * expected result per row, and a failed row prints its input or its name. The last test is the
 * exception: it fills one Capture through successive calls and reads it in between, so the order
 * of its steps matters.
 */
#include "Tavrin/Verification/Input/InputRuntimeVerification.h"
#include "Tavrin/Verification/Input/VirtualKeyboardRuntimeVerification.h"
#include "Tavrin/Verification/RuntimeProbe.h"
#include "Tavrin/Verification/VerificationEvidence.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::InputRuntimeVerification;
using Tavrin::RuntimeProbe;
using Tavrin::VerificationEvidence;
using Tavrin::VirtualKeyboardRuntimeVerification;

} // namespace

// The text keeps at least one digit after the point, so 800 becomes 800.0, and has no more digits
// than are needed to get the same double back, so 0.1 stays 0.1. The wheel failure texts below
// contain numbers in this form, so changing the format changes them too.
TEST(VerificationEvidence, DecimalsReadBackExactlyAndKeepAFraction) {
    EXPECT_EQ(VerificationEvidence::decimal(800), "800.0");
    EXPECT_EQ(VerificationEvidence::decimal(-120), "-120.0");
    EXPECT_EQ(VerificationEvidence::decimal(0.1), "0.1");
    EXPECT_EQ(VerificationEvidence::decimal(679.5), "679.5");
}

// A received-events list counts only whole: one element of another shape empties it.
TEST(InputRuntimeVerification, EventsAreAListOfObjectsWithIntegerValuesOrNothing) {
    using Json = nlohmann::json;
    // The second row differs from the first only in its event of type 22: 1.5 is no integer, so
    // the good first event is lost as well and the count is 0, not 1. An object in place of the
    // list, or no events key at all, gives an empty result instead of an exception.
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

// The wheel cases' verdicts over the states the fixture writes (scroll starts at 800, scrollX at
// 300): the failure text, or empty for a pass.
TEST(InputRuntimeVerification, TheWheelVerdictsOverTheFixturesStates) {
    using Json = nlohmann::json;
    using V = InputRuntimeVerification;
    // A pass is an empty optional. Mapping it to an empty string lets the table compare each
    // verdict with its expected text directly.
    const auto text = [](const std::optional<std::string> &failure) { return failure.value_or(""); };
    // Builds a state with one type 22 event per entry of ys. The scroll position is given
    // separately, so a row can describe events that arrived without moving the view: three events
    // with scroll still at 800 fail the smooth check, as do two events ending at 806, while three
    // ending at 812 pass.
    const auto scrolls = [](std::vector<int> ys, double scroll) {
        Json events = Json::array();
        for (const int y : ys)
            events.push_back({{"type", 22}, {"y", y}});
        return Json{{"events", events}, {"scroll", scroll}};
    };
    // Reversal is judged against the start position: 830 and 770 lie on opposite sides of 800 and
    // pass, 830 twice does not, and 800 means no movement. A null in place of a position is a
    // failure, not an exception. Continuous input must arrive as the single event of 30 that was
    // expected: 15 and 15 also end at 830 but fail, because the event was split.
    const struct {
        const char *name;
        std::string verdict, failure;
    } cases[] = {
        {"reversed lines", text(V::wheelReverse(830, 770)), ""},
        {"both the same way", text(V::wheelReverse(830, 830)), "滚动未反向：830.0, 830.0"},
        {"one did not move", text(V::wheelReverse(800, 770)), "滚动未反向：800.0, 770.0"},
        {"a smooth train", text(V::smoothWheel(scrolls({1, 1, 1}, 812))), ""},
        {"two frames", text(V::smoothWheel(scrolls({3, 3}, 806))), "平滑滚动未产生多帧实际移动"},
        {"frames that did not move", text(V::smoothWheel(scrolls({1, 1, 1}, 800))),
         "平滑滚动未产生多帧实际移动"},
        {"smooth reversed", text(V::smoothWheelReverse(812, 788)), ""},
        {"smooth not reversed", text(V::smoothWheelReverse(812, 812)), "平滑滚动未反向"},
        {"smooth without a number", text(V::smoothWheelReverse(Json(), 788)), "平滑滚动未反向"},
        {"horizontal reversed", text(V::horizontalReverse(270, 330)), ""},
        {"horizontal not reversed", text(V::horizontalReverse(330, 330.5)), "水平滚动未反向：330.0, 330.5"},
        {"paused passes the direct value", text(V::mousePausePassthrough(scrolls({3}, 830), 830)), ""},
        {"paused off by a fraction", text(V::mousePausePassthrough(scrolls({3}, 830.5), 830)),
         "暂停鼠标后未透传"},
        {"paused without a scroll", text(V::mousePausePassthrough(Json::object(), 830)), "暂停鼠标后未透传"},
        {"continuous untouched", text(V::continuousPassthrough(scrolls({30}, 830))), ""},
        {"continuous reversed", text(V::continuousPassthrough(scrolls({-30}, 770))),
         R"(连续滚动被改写：[{"type":22,"y":-30}])"},
        {"continuous scaled", text(V::continuousPassthrough(scrolls({45}, 845))),
         R"(连续滚动被改写：[{"type":22,"y":45}])"},
        {"continuous smoothed", text(V::continuousPassthrough(scrolls({15, 15}, 830))),
         R"(连续滚动被改写：[{"type":22,"y":15},{"type":22,"y":15}])"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.verdict, c.failure) << c.name;
}

// The lookup stops at the first match, so --target-pid gives 12 although 13 follows later. The
// next argument is returned even if it looks like an option itself, which is why --verify-row
// yields --target-pid. An option in last place and an absent one both give nullopt, so the result
// cannot tell them apart.
TEST(RuntimeProbe, AnOptionsValueIsTheArgumentAfterItsFirstOccurrence) {
    const std::vector<std::string> arguments{"Tavrin",       "--target-pid", "12",
                                             "--verify-row", "--target-pid", "13"};
    EXPECT_EQ(RuntimeProbe::value(arguments, "--target-pid"), "12");
    EXPECT_EQ(RuntimeProbe::value(arguments, "--verify-row"), "--target-pid");
    EXPECT_EQ(RuntimeProbe::value({"Tavrin", "--target-pid"}, "--target-pid"), std::nullopt);
    EXPECT_EQ(RuntimeProbe::value(arguments, "--inspect-target"), std::nullopt);
}

// Each rejected object departs from the first row in one field. Built-In may be true or the number
// 1, but a missing key counts as false, and a vendor ID written as a string does not match. An
// array or text that is not JSON gives false rather than an exception.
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
    // The event is built as a key press and then retyped, since a modifier change carries its
    // state in the flags and not in a down or up type.
    auto change = [](std::uint16_t keyCode, std::uint64_t flags) {
        auto event = SystemValues::Event::keyboard(keyCode, true);
        event.type = SystemValues::EventType::FlagsChanged;
        event.flags = flags;
        return event;
    };
    namespace KeyCode = SystemValues::KeyCode;
    // 0x800100 contains the Fn flag 0x800000, so true is recorded. The later change with 0x100
    // lacks it and adds false.
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Function, 0x800100)),
              Platform::TapVerdict::swallow);
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Shift, 0x20100)),
              Platform::TapVerdict::pass);
    // The list still has one entry, so the Shift change left no trace. The built-in fact comes
    // from the second argument, not from the capture.
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::failureLine(capture, false),
              "FAIL: fn=[true] fallbacks=0 appleBuiltIn=false");
    VirtualKeyboardRuntimeVerification::listen(capture, change(KeyCode::Function, 0x100));
    capture.fallbackCount = 1;
    EXPECT_EQ(VirtualKeyboardRuntimeVerification::failureLine(capture, true),
              "FAIL: fn=[true, false] fallbacks=1 appleBuiltIn=true");
}
