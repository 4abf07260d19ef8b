/*
 * Fixes how a stored preference is read as a boolean, an integer, a double or a string, and how it
 * is returned unconverted. The typed readers fall back to false, zero or no string instead of
 * failing.
 */
#include "Platform/Fakes/FakePreferences.h"

#include <gtest/gtest.h>

using SystemValues::PlistValue;

namespace {

TEST(UserDefaults, TypedReadersFollowOneSetOfRules) {
    struct Case {
        const char *name;
        std::optional<PlistValue> stored;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> string;
    };
    // A number is true when it is not zero, so 0.5 is true although its integer reading is cut to
    // 0. Text has to be a number as a whole: "2" gives 2, while "1x" gives 0 and false. Numbers
    // are not turned into strings.
    const Case cases[] = {
        {"missing", std::nullopt, false, 0, 0, std::nullopt},
        {"true", PlistValue(true), true, 1, 1, std::nullopt},
        {"false", PlistValue(false), false, 0, 0, std::nullopt},
        {"integer 1", PlistValue(1), true, 1, 1, std::nullopt},
        {"integer 0", PlistValue(0), false, 0, 0, std::nullopt},
        {"double 0.5", PlistValue(0.5), true, 0, 0.5, std::nullopt},
        {"string YES", PlistValue("YES"), true, 0, 0, "YES"},
        {"string true", PlistValue("true"), true, 0, 0, "true"},
        {"string 2", PlistValue("2"), true, 2, 2, "2"},
        {"string 0", PlistValue("0"), false, 0, 0, "0"},
        {"string no", PlistValue("no"), false, 0, 0, "no"},
        {"string 1x", PlistValue("1x"), false, 0, 0, "1x"},
        {"array", PlistValue(PlistValue::Array{PlistValue(1)}), false, 0, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFakes::FakeUserDefaults defaults;
        if (c.stored)
            defaults.set("key", *c.stored);
        EXPECT_EQ(defaults.boolean("key"), c.boolean);
        EXPECT_EQ(defaults.integer("key"), c.integer);
        EXPECT_DOUBLE_EQ(defaults.real("key"), c.real);
        EXPECT_EQ(defaults.string("key"), c.string);
        // This is what tells a missing key from a stored false or 0, which the typed readers
        // answer alike.
        EXPECT_EQ(defaults.object("key").has_value(), c.stored.has_value());
    }
}

TEST(UserDefaults, ObjectKeepsTheStoredType) {
    PlatformFakes::FakeUserDefaults defaults;
    defaults.set("autohide", 1);
    ASSERT_TRUE(defaults.object("autohide"));
    // The boolean reader would take this 1 for true, but the stored value remains an integer.
    EXPECT_TRUE(defaults.object("autohide")->is<std::int64_t>());
    EXPECT_FALSE(defaults.object("autohide")->is<bool>());
    defaults.remove("autohide");
    EXPECT_FALSE(defaults.object("autohide"));
}

} // namespace
