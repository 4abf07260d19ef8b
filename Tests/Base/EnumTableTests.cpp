/*
 * Checks a table that maps enum cases to raw values, once with strings and once with integers. The
 * tests cover lookup, the round trip through JSON, and the error text when a read fails.
 */
#include "Base/EnumTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Shade {
public:
    enum class Case { light, dark };
    using enum Case;
    constexpr Shade(Case value) : value_(value) {}
    // Converting implicitly both ways lets a bare case fill a table row and lets two shades be
    // compared with `==`.
    constexpr operator Case() const { return value_; }

private:
    Case value_;
};

struct NamedShade {
    Shade value;
    std::string_view rawValue;
};

struct NumberedShade {
    Shade value;
    int rawValue;
};

constexpr Base::EnumTable<NamedShade, 2> names{{{Shade::light, "light"}, {Shade::dark, "dark"}}};
constexpr Base::EnumTable<NumberedShade, 2> numbers{{{Shade::light, 1}, {Shade::dark, 2}}};

// Puts the value under the key "shade" so that the error has a path to name; an empty result means
// the read succeeded.
std::string failure(auto read, const char *json) {
    const auto document = Base::Json::parse(std::string(R"({"shade": )") + json + "}");
    try {
        read(Base::Json::Reader(document).required("shade"));
    } catch (const Base::Json::DecodeError &error) {
        return error.description();
    }
    return "";
}

} // namespace

TEST(EnumTable, LooksUpExactRawValuesAndRoundTripsEveryCase) {
    // Checked at compile time, so both lookups must stay usable in constant expressions.
    static_assert(names.cases()[1] == Shade::dark && names[Shade::dark].rawValue == "dark");
    EXPECT_EQ(names.find("dark"), Shade::dark);
    EXPECT_EQ(names.find("Dark"), std::nullopt);
    EXPECT_EQ(names.find("dark "), std::nullopt);
    EXPECT_EQ(numbers.find(2), Shade::dark);
    // The sum has 2 in its low 32 bits, so cutting it to an `int` first would wrongly find dark.
    EXPECT_EQ(numbers.find(2 + (std::int64_t{1} << 32)), std::nullopt); // no narrowing on the way
    for (const Shade shade : names.cases()) {
        const auto named = names.toJson(shade);
        const auto numbered = numbers.toJson(shade);
        EXPECT_TRUE(named.is_string() && numbered.is_number_integer());
        EXPECT_EQ(names.fromJson(Base::Json::Reader(named), "?"), shade);
        EXPECT_EQ(numbers.fromJson(Base::Json::Reader(numbered), "?"), shade);
    }
    EXPECT_NE(Base::EnumHash<Shade>()(Shade::light), Base::EnumHash<Shade>()(Shade::dark));
}

TEST(EnumTable, AnUnknownOrMistypedRawValueFailsTheReadAtItsPath) {
    const auto byName = [](const Base::Json::Reader &reader) { names.fromJson(reader, "不是已知的色调"); };
    const auto byNumber = [](const Base::Json::Reader &reader) {
        numbers.fromJson(reader, "不是已知的色调");
    };
    // The caller's message appears only for a value of the right type that is not in the table; a
    // wrong type gets a message of its own.
    EXPECT_EQ(failure(byName, R"("grey")"), "shade：不是已知的色调");
    EXPECT_EQ(failure(byName, "1"), "shade：应为字符串");
    EXPECT_EQ(failure(byNumber, "3"), "shade：不是已知的色调");
    // Neither a quoted 1 nor 1.5 is turned into the integer 1, which would be light.
    EXPECT_EQ(failure(byNumber, R"("1")"), "shade：应为整数");
    EXPECT_EQ(failure(byNumber, "1.5"), "shade：应为整数");
}
