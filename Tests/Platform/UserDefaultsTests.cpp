#include "Platform/Fakes/FakePreferences.h"

#include <gtest/gtest.h>

using Platform::PropertyValue;

namespace {

TEST(UserDefaults, TypedReadersFollowOneSetOfRules) {
    struct Case {
        const char *name;
        std::optional<PropertyValue> stored;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> string;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, 0, 0, std::nullopt},
        {"true", PropertyValue(true), true, 1, 1, std::nullopt},
        {"false", PropertyValue(false), false, 0, 0, std::nullopt},
        {"integer 1", PropertyValue(1), true, 1, 1, std::nullopt},
        {"integer 0", PropertyValue(0), false, 0, 0, std::nullopt},
        {"double 0.5", PropertyValue(0.5), true, 0, 0.5, std::nullopt},
        {"string YES", PropertyValue("YES"), true, 0, 0, "YES"},
        {"string true", PropertyValue("true"), true, 0, 0, "true"},
        {"string 2", PropertyValue("2"), true, 2, 2, "2"},
        {"string 0", PropertyValue("0"), false, 0, 0, "0"},
        {"string no", PropertyValue("no"), false, 0, 0, "no"},
        {"string 1x", PropertyValue("1x"), false, 0, 0, "1x"},
        {"array", PropertyValue(PropertyValue::Array{PropertyValue(1)}), false, 0, 0, std::nullopt},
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
        EXPECT_EQ(defaults.object("key").has_value(), c.stored.has_value());
    }
}

TEST(UserDefaults, ObjectKeepsTheStoredType) {
    PlatformFakes::FakeUserDefaults defaults;
    defaults.set("autohide", 1);
    ASSERT_TRUE(defaults.object("autohide"));
    EXPECT_TRUE(defaults.object("autohide")->is<std::int64_t>());
    EXPECT_FALSE(defaults.object("autohide")->is<bool>());
    defaults.remove("autohide");
    EXPECT_FALSE(defaults.object("autohide"));
}

} // namespace
