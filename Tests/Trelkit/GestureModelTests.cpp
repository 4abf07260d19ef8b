/*
 * Pins down the value types behind the settings: the motion names as stored, the gesture titles
 * shown to the user, and how gestures and mappings are compared and converted to and from JSON.
 * The stored names and keys are spelled out as literals, so a rename that would make saved
 * settings unreadable fails here. The mapping tests start from one sample text and alter the
 * parsed copy, which keeps each of them to a single difference.
 */
#include "Trelkit/Gesture.h"
#include "Trelkit/Mapping.h"
#include "Trelkit/Motion.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace Trelkit;

namespace {

Base::Json::Value parse(const std::string &text) {
    return Base::Json::parse(text);
}

// The id is in lower case and there is a key no mapping has, so reading it also shows that ids are
// normalised and unknown keys ignored.
const char *mappingJson = R"({
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
  "bundleID": "*",
  "gesture": {"fingers": 3, "motion": "right"},
  "action": "shortcut",
  "enabled": true,
  "modifiers": 0,
  "keyCode": 30,
  "keyModifiers": 1179648,
  "keyLabel": "⇧⌘]",
  "unknown": [1, 2]
})";

} // namespace

TEST(Motion, CatalogueInStoredOrder) {
    std::string names, titles;
    for (const auto motion : Motion::allCases()) {
        names += std::string(motion.rawValue()) + " ";
        titles += std::string(motion.title()) + "|";
        EXPECT_EQ(Motion::fromRawValue(motion.rawValue()), motion);
        EXPECT_FALSE(motion.symbol().empty());
    }
    // The loop adds a separator after each name, so the expected text ends with one too. Raw names
    // are matched exactly, including case.
    EXPECT_EQ(names, "tap left right up down pinch spread doubleTap click leftTap rightTap unassigned ");
    EXPECT_EQ(titles,
              "轻点|左滑|右滑|上滑|下滑|合拢|张开|双拍|点按|，左指轻点|，右指轻点|自定义轨迹（待确认）|");
    EXPECT_EQ(Motion(Motion::pinch).symbol(), "arrow.down.right.and.arrow.up.left");
    EXPECT_FALSE(Motion::fromRawValue("Tap"));
    EXPECT_FALSE(Motion::fromRawValue("double_tap"));
}

TEST(Gesture, Titles) {
    // Counts 3 to 5 are written as Chinese numerals and the others tried here, 2 and 12, as
    // digits. An unassigned motion shows its own title without a finger count.
    const struct {
        Gesture gesture;
        const char *title;
    } cases[] = {
        {{3, Motion::tap}, "三指轻点"},
        {{4, Motion::left}, "四指左滑"},
        {{5, Motion::spread}, "五指张开"},
        {{3, Motion::leftTap}, "三指，左指轻点"},
        {{3, Motion::rightTap}, "三指，右指轻点"},
        {{2, Motion::tap}, "2指轻点"},
        {{12, Motion::click}, "12指点按"},
        {{5, Motion::unassigned}, "自定义轨迹（待确认）"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.gesture.title(), c.title);
}

TEST(Gesture, EqualityAndHashOverBothFields) {
    const std::unordered_set<Gesture> set{
        {3, Motion::tap}, {4, Motion::tap}, {3, Motion::doubleTap}, {3, Motion::tap}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_NE((Gesture{3, Motion::tap}), (Gesture{3, Motion::left}));
}

TEST(Gesture, Json) {
    EXPECT_EQ(Base::Json::write(Gesture{4, Motion::doubleTap}.toJson(), {.compact = true}),
              R"({"fingers":4,"motion":"doubleTap"})");
    // The finger range belongs to the validation of the settings, not to reading.
    EXPECT_EQ(Gesture::fromJson(parse(R"({"fingers": 7, "motion": "tap"})")), (Gesture{7, Motion::tap}));
    // Unknown or differently cased motions, missing keys, nulls and a non-object are rejected. So
    // are 3.5 and true, which a lenient number conversion would turn into 3 and 1.
    for (const char *bad :
         {R"({"fingers": 3, "motion": "wave"})", R"({"fingers": 3, "motion": "Tap"})", R"({"fingers": 3})",
          R"({"motion": "tap"})", R"({"fingers": 3.5, "motion": "tap"})",
          R"({"fingers": true, "motion": "tap"})", R"({"fingers": 3, "motion": null})", "[3]"})
        EXPECT_THROW(Gesture::fromJson(parse(bad)), Base::Json::DecodeError) << bad;
}

TEST(Mapping, NewMappingDefaults) {
    // Identical arguments still give unequal mappings, because each gets a fresh id and equality
    // includes it.
    const Mapping a("*", {3, Motion::tap}, Domvel::Action::middleClick);
    const Mapping b("*", {3, Motion::tap}, Domvel::Action::middleClick);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.modifiers, 0u);
    EXPECT_EQ(a.keyCode, 0u);
    EXPECT_EQ(a.keyModifiers, 0u);
    EXPECT_EQ(a.keyLabel, "");
    EXPECT_FALSE(a.resource || a.applicationBundleID || a.hideOnRepeat || a.note || a.showCursor);
}

TEST(Mapping, JsonRoundTripKeepsAbsentOptionalsAbsent) {
    const auto mapping = Mapping::fromJson(parse(mappingJson));
    EXPECT_EQ(mapping.id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(mapping.gesture, (Gesture{3, Motion::right}));
    EXPECT_EQ(mapping.keyModifiers, 0x120000u);
    EXPECT_FALSE(mapping.note);
    // Keys come out sorted, the id in upper case, the unknown key is gone, and the five absent
    // optionals are left out rather than written as null.
    EXPECT_EQ(Base::Json::write(mapping.toJson()), R"({
  "action": "shortcut",
  "bundleID": "*",
  "enabled": true,
  "gesture": {
    "fingers": 3,
    "motion": "right"
  },
  "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
  "keyCode": 30,
  "keyLabel": "⇧⌘]",
  "keyModifiers": 1179648,
  "modifiers": 0
})");

    // Empty strings and false are present values and must not come back as absent. UINT64_MAX
    // needs all 64 bits; a detour through double would round it.
    auto full = mapping;
    full.resource = "https://example.com/a";
    full.applicationBundleID = "";
    full.hideOnRepeat = false;
    full.note = "";
    full.showCursor = false;
    full.modifiers = UINT64_MAX;
    EXPECT_EQ(Mapping::fromJson(full.toJson()), full);

    // For the optional keys an explicit null reads the same as a missing key.
    auto nulls = parse(mappingJson);
    for (const char *key : {"resource", "applicationBundleID", "hideOnRepeat", "note", "showCursor"})
        nulls[key] = nullptr;
    EXPECT_EQ(Mapping::fromJson(nulls), mapping);
}

TEST(Mapping, RequiredFieldsAndTypes) {
    const struct {
        const char *key;
        Base::Json::Value value; // null removes the key
    } cases[] = {
        {"id", nullptr},           {"id", "not-a-uuid"},  {"bundleID", nullptr}, {"gesture", nullptr},
        {"action", nullptr},       {"action", "wave"},    {"enabled", nullptr},  {"enabled", 1},
        {"modifiers", nullptr},    {"modifiers", -1},     {"keyCode", nullptr},  {"keyCode", 65536},
        {"keyModifiers", nullptr}, {"keyLabel", nullptr}, {"note", 3},           {"showCursor", "yes"},
        {"hideOnRepeat", 0},
    };
    for (const auto &c : cases) {
        auto json = parse(mappingJson);
        if (c.value.is_null())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        // 65536 is one more than 16 bits hold, and -1 does not fit an unsigned field. Numbers are
        // not taken for booleans: enabled 1 and hideOnRepeat 0 both fail. An optional key may be
        // absent, but a value of the wrong type is still an error.
        EXPECT_THROW(Mapping::fromJson(json), Base::Json::DecodeError) << c.key << " " << c.value.dump();
    }
}
