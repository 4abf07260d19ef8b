/*
 * Pins down the defaults, validation and JSON form of TrackpadConfiguration. Validation and
 * decoding failures are compared as exact message text through failureOf, where an empty string
 * means success. The table-driven tests start each case from a new fixture or its JSON and change
 * one detail or a chosen pair, so the result can be traced to that change. Two-fault cases fix
 * which error is reported first.
 */
#include "Quenlar/TrackpadConfiguration.h"

#include "Failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using Domvel::Action;
using Quenlar::TrackpadConfiguration;
using QuenlarTests::failureOf;
using Trelkit::Mapping;
using Trelkit::Motion;
using C = TrackpadConfiguration;

namespace {

// Says that the trackpad sensitivity or a rule ID is invalid. Threshold, repeated application and
// repeated mapping identifier cases all expect this one text.
const std::string rangeOrIdentity = "触控板灵敏度或规则 ID 无效。";
// Says that a rule's finger count, application, modifiers or gesture is invalid; the message does
// not tell which.
const std::string badMapping = "触控板规则的手指数量、应用、修饰键或手势无效。";
// Says that the same gesture is enabled more than once.
const std::string duplicate = "触控板存在重复启用的手势。";

// One registered application and two enabled, distinct global mappings.
TrackpadConfiguration fixture() {
    // Starts from the default section, so the assignments below replace its preset mappings and
    // application, while threshold and preset version keep their defaults.
    TrackpadConfiguration configuration;
    configuration.apps = {{"com.example.app", "Example"}};
    configuration.mappings = {Mapping("*", {3, Motion::tap}, Action::middleClick),
                              Mapping("*", {3, Motion::left}, Action::back)};
    return configuration;
}

// Goes through written bytes rather than handing the value straight to the reader, so writing and
// parsing are covered too. Errors pass through to the caller, which the decoding test relies on.
TrackpadConfiguration roundTrip(const Base::Json::Value &json) {
    const auto bytes = Base::Json::write(json);
    const auto value = Base::Json::parse(bytes);
    return TrackpadConfiguration::fromJson(Base::Json::Reader(value));
}

} // namespace

TEST(TrackpadConfiguration, DefaultSection) {
    const TrackpadConfiguration configuration;
    EXPECT_EQ(configuration.mappings.size(), 19u);
    ASSERT_EQ(configuration.apps.size(), 1u);
    EXPECT_EQ(configuration.apps[0].id, "com.apple.finder");
    EXPECT_EQ(configuration.apps[0].name, "访达");
    EXPECT_FALSE(configuration.enabled);
    EXPECT_EQ(configuration.threshold, 0.13);
    EXPECT_EQ(configuration.presetVersion, 1);
    // The defaults must pass their own validation, even though the section starts disabled.
    EXPECT_EQ(failureOf([&] { configuration.validate(); }), "");
    // The preset gives fresh identifiers every time.
    EXPECT_NE(configuration, TrackpadConfiguration());
}

// Each row changes a valid fixture and names the expected message. The rows fix inclusive
// threshold limits of 0.07 and 0.25, and refuse NaN, which a plain "below or above" test would let
// through because both comparisons are false.
TEST(TrackpadConfiguration, ValidationOrderAndMessages) {
    const struct {
        const char *name;
        std::function<void(TrackpadConfiguration &)> change;
        std::string expected;
    } cases[] = {
        {"fixture", [](C &) {}, ""},
        {"threshold 0.07", [](C &c) { c.threshold = 0.07; }, ""},
        {"threshold 0.25", [](C &c) { c.threshold = 0.25; }, ""},
        {"threshold 0.069", [](C &c) { c.threshold = 0.069; }, rangeOrIdentity},
        {"threshold 0.251", [](C &c) { c.threshold = 0.251; }, rangeOrIdentity},
        {"threshold NaN", [](C &c) { c.threshold = std::nan(""); }, rangeOrIdentity},
        {"two scopes, one id",
         [](C &c) {
             // The name differs, so this shows that the identifier alone makes two applications
             // clash.
             c.apps.push_back({"com.example.app", "Other name"});
         },
         rangeOrIdentity},
        {"two mappings, one id", [](C &c) { c.mappings[1].id = c.mappings[0].id; }, rangeOrIdentity},
        {"global mapping without any scope", [](C &c) { c.apps.clear(); }, ""},
        {"registered scope", [](C &c) { c.mappings[0].bundleID = "com.example.app"; }, ""},
        {"unregistered scope", [](C &c) { c.mappings[0].bundleID = "com.example.other"; }, badMapping},
        {"disabled unassigned",
         [](C &c) {
             // A motion may stay unassigned only while its mapping is disabled; the next row
             // enables it and expects a refusal.
             c.mappings[0].gesture.motion = Motion::unassigned;
             c.mappings[0].enabled = false;
         },
         ""},
        {"enabled unassigned", [](C &c) { c.mappings[0].gesture.motion = Motion::unassigned; }, badMapping},
        {"2 fingers while disabled",
         [](C &c) {
             // Unlike an unassigned motion, a finger count out of range is refused even when the
             // mapping is disabled.
             c.mappings[0].gesture.fingers = 2;
             c.mappings[0].enabled = false;
         },
         badMapping},
        {"6 fingers while disabled",
         [](C &c) {
             c.mappings[0].gesture.fingers = 6;
             c.mappings[0].enabled = false;
         },
         badMapping},
        {"5 fingers", [](C &c) { c.mappings[0].gesture.fingers = 5; }, ""},
        {"key code 127", [](C &c) { c.mappings[0].keyCode = 127; }, ""},
        {"key code 128 without a shortcut action", [](C &c) { c.mappings[0].keyCode = 128; }, badMapping},
        {"modifier bit outside the mask", [](C &c) { c.mappings[0].modifiers = 0x800000; }, badMapping},
        {"key modifier bit outside the mask", [](C &c) { c.mappings[0].keyModifiers = 0x100001; },
         badMapping},
        {"action parameters come before the finger count",
         [](C &c) {
             // Two faults in one mapping: no application is chosen for the action, and 9 fingers
             // are too many. The expected text asks for the application, so the action's
             // parameters must be checked first.
             c.mappings[0].action = Action::openApplication;
             c.mappings[0].gesture.fingers = 9;
         },
         "请选择要打开的应用。"},
        {"two enabled global three-finger taps", [](C &c) { c.mappings[1].gesture = c.mappings[0].gesture; },
         duplicate},
        {"... one of them disabled",
         [](C &c) {
             // Both mappings are now global three-finger taps without a modifier difference, so
             // only the disabled flag keeps them from clashing.
             c.mappings[1].gesture = c.mappings[0].gesture;
             c.mappings[1].enabled = false;
         },
         ""},
        {"... with different modifiers",
         [](C &c) {
             // Modifiers are part of what makes two gestures the same, so this pair does not
             // clash.
             c.mappings[1].gesture = c.mappings[0].gesture;
             c.mappings[1].modifiers = 0x100000;
         },
         ""},
        {"... one in an application scope",
         [](C &c) {
             // Must be the identifier registered by the fixture; an unregistered one would fail as
             // a bad mapping before showing that scopes are kept apart.
             c.mappings[1].gesture = c.mappings[0].gesture;
             c.mappings[1].bundleID = "com.example.app";
         },
         ""},
        // The first mapping fails on its duplicate before the broken mapping after it is reached.
        {"a duplicate of the first mapping, after a broken one",
         [](C &c) {
             // Mapping 0 is sound, 1 is broken and the added 2 repeats 0. Expecting the duplicate
             // message means 0 is compared with later mappings before 1 is checked.
             c.mappings[1].gesture.fingers = 9;
             c.mappings.push_back(Mapping("*", c.mappings[0].gesture, Action::newTab));
         },
         duplicate},
        {"a broken mapping before a duplicate pair",
         [](C &c) {
             // The reverse order: mapping 0 is broken while 1 and 2 form the pair, so 0 is
             // reported first.
             c.mappings[0].gesture.fingers = 9;
             c.mappings.push_back(Mapping("*", c.mappings[1].gesture, Action::newTab));
         },
         badMapping},
    };
    for (const auto &testCase : cases) {
        // A new fixture for each row keeps one row's changes out of the next.
        auto configuration = fixture();
        testCase.change(configuration);
        EXPECT_EQ(failureOf([&] { configuration.validate(); }), testCase.expected) << testCase.name;
    }
}

TEST(TrackpadConfiguration, JsonRoundTripKeepsAnAbsentPresetVersion) {
    const auto configuration = fixture();
    EXPECT_EQ(roundTrip(configuration.toJson()), configuration);

    // Removing the key must give an absent version on reading, not the default of 1, and writing
    // must leave the key out again. Otherwise an older document would silently gain a version.
    auto json = configuration.toJson();
    json.erase("presetVersion");
    const auto older = roundTrip(json);
    EXPECT_EQ(older.presetVersion, std::nullopt);
    EXPECT_FALSE(older.toJson().contains("presetVersion"));
    EXPECT_NE(older, configuration);

    // An explicit null reads the same as a missing key.
    json["presetVersion"] = nullptr;
    EXPECT_EQ(roundTrip(json).presetVersion, std::nullopt);
}

// A null for a required key counts as missing, whereas a value of the wrong kind is told which
// kind was expected. Nothing is converted: the text "0.1" is no number, 1 is no boolean and 1.5 is
// no integer.
TEST(TrackpadConfiguration, DecodingFailuresNameTheKey) {
    const struct {
        const char *key;
        Base::Json::Value value;
        std::string expected;
    } cases[] = {
        {"threshold", nullptr, "threshold：缺少必需的值"},
        {"threshold", "0.1", "threshold：应为数字"},
        {"enabled", 1, "enabled：应为布尔值"},
        {"apps", Base::Json::Value::object(), "apps：应为数组"},
        {"presetVersion", 1.5, "presetVersion：应为整数"},
    };
    for (const auto &testCase : cases) {
        auto json = fixture().toJson();
        json[testCase.key] = testCase.value;
        EXPECT_EQ(failureOf([&] { roundTrip(json); }), testCase.expected) << testCase.key;
    }
    auto json = fixture().toJson();
    // For a nested value the message must carry the whole path, with the array index, and not just
    // the last key.
    json["apps"][0].erase("name");
    EXPECT_EQ(failureOf([&] { roundTrip(json); }), "apps[0].name：缺少必需的值");
}
