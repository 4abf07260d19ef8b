/*
 * Checks reading and writing of the input settings as JSON. Reading starts from the defaults and
 * replaces only keys that are present, so most expectations are defaults plus a small change;
 * writing is compared with exact text and then read back.
 */
#include "LunketCore/InputPreferences.h"

#include <gtest/gtest.h>

#include <functional>

using LunketCore::InputPreferences;

namespace {

InputPreferences decode(const char *text) {
    const auto json = Base::Json::parse(text);
    return InputPreferences::fromJson(Base::Json::Reader(json, "input"));
}

} // namespace

TEST(InputPreferences, EveryKeyIsOptionalAndFallsBackToItsDefault) {
    struct Case {
        const char *json;
        // Each row changes only what must differ from a default object. For speed 1 with smoothing
        // 0 it sets smoothing alone, since 1 is already the default speed.
        std::function<void(InputPreferences &)> change; // applied to the defaults
    };
    const Case cases[] = {
        {R"({})", [](InputPreferences &) {}},
        {R"({"appSwitcherEnabled": null, "enabled": null, "speed": null})", [](InputPreferences &) {}},
        {R"({"unknown": [1, 2], "arrows": false})", [](InputPreferences &p) { p.arrows = false; }},
        {R"({"speed": 5})", [](InputPreferences &p) { p.speed = 5; }},
        {R"({"speed": 1, "smoothing": 0})", [](InputPreferences &p) { p.smoothing = 0; }},
        {R"({"reverseVertical": true, "smoothing": 0.5, "smooth": false})",
         [](InputPreferences &p) {
             p.reverseVertical = true;
             p.smoothing = 0.5;
             p.smooth = false;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        InputPreferences expected;
        c.change(expected);
        EXPECT_EQ(decode(c.json), expected);
    }
}

TEST(InputPreferences, DefaultsAreOnExceptTheSwitcherAndWheelReversal) {
    const InputPreferences defaults;
    EXPECT_TRUE(defaults.enabled && defaults.keyboardEnabled && defaults.mouseEnabled &&
                defaults.capsControl && defaults.arrows && defaults.smooth);
    EXPECT_FALSE(defaults.appSwitcherEnabled || defaults.reverseVertical || defaults.reverseHorizontal);
    EXPECT_EQ(defaults.speed, 1.0);
    EXPECT_EQ(defaults.smoothing, 0.75);
}

// Nothing is converted: the number 1 is not a Boolean, and "1" is not a number. A null, by
// contrast, counts as absent.
TEST(InputPreferences, PresentKeysOfTheWrongTypeFail) {
    for (const char *text : {R"({"enabled": 1})", R"({"speed": "1"})", R"({"smoothing": true})",
                             R"({"arrows": "false"})", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decode(text), Base::Json::DecodeError);
    }
}

// The text fixes alphabetical key order, two-space indentation and the whole number 1.0 written as
// 1.
TEST(InputPreferences, WritesAllElevenKeys) {
    EXPECT_EQ(Base::Json::write(InputPreferences().toJson()), R"({
  "appSwitcherEnabled": false,
  "arrows": true,
  "capsControl": true,
  "enabled": true,
  "keyboardEnabled": true,
  "mouseEnabled": true,
  "reverseHorizontal": false,
  "reverseVertical": false,
  "smooth": true,
  "smoothing": 0.75,
  "speed": 1
})");
    // Both values differ from their defaults, so a key lost in writing would come back as the
    // default and break the equality.
    InputPreferences changed;
    changed.reverseHorizontal = true;
    changed.speed = 2.5;
    EXPECT_EQ(InputPreferences::fromJson(Base::Json::Reader(changed.toJson())), changed);
}
