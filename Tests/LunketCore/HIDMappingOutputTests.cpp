/*
 * Checks how printed key-mapping text becomes a sorted list of source and destination numbers, or
 * an error. Each row of one table holds a text and its outcome; a single parameterized test parses
 * the text, catches the error if there is one, and compares. The text may be one property-list
 * value or a table with a row per service, whose mapped rows must agree. A last test calls the
 * sorting and shape check directly on mappings built in code.
 */
#include "LunketCore/HIDMappingOutput.h"

#include "Base/Error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace HID = LunketCore::HIDMappingOutput;

namespace {

// The texts below also give these in decimal: 0x700000039 is 30064771129, 0x7000000E0 is
// 30064771296 and 0x700000029 is 30064771113.
constexpr std::uint64_t capsLock = 0x700000039, leftControl = 0x7000000E0, escape = 0x700000029;

// An entry is keyed by name, so whether Dst or Src comes first in the text makes no difference to
// the comparison.
HID::Entry entry(std::uint64_t source, std::uint64_t destination) {
    return {{std::string(HID::source), source}, {std::string(HID::destination), destination}};
}

const std::string capsToControl = R"((
        {
        HIDKeyboardModifierMappingDst = 30064771296;
        HIDKeyboardModifierMappingSrc = 30064771129;
    }
))";

// Written in hexadecimal where capsToControl is decimal, so the tables that use both also show
// that the two notations mix.
const std::string escapeToCaps = R"((
        {
        HIDKeyboardModifierMappingDst = 0x700000039;
        HIDKeyboardModifierMappingSrc = 0x700000029;
    }
))";

// Both failures arrive as Base::Error and differ in domain, code and description: invalid means
// the text could not be read, disagree means each row was readable but two mappings differ.
enum class Outcome { mapping, invalid, disagree };

struct Case {
    const char *name;
    std::string output;
    Outcome outcome;
    // Left out, this expects an empty mapping, which is a successful result: "(null)" and "()"
    // both give it. For the two failure outcomes it is not looked at.
    HID::Mapping expected = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

// The three header words are what make the parser read rows. With a fourth word the same row is
// taken as part of a single value and refused.
std::string table(const std::string &rows) {
    return "RegistryID  Key            Value\n" + rows;
}

// A depth of 2 gives "(())". The brackets balance at any depth, so a refusal of 10000 levels is
// due to the nesting or the shape and not to a missing bracket; the parser must throw there, not
// exhaust the stack.
std::string nested(std::size_t depth) {
    return std::string(depth, '(') + std::string(depth, ')');
}

// Rows of a table are judged together. A null row does not disagree with a mapped one: null plus
// escapeToCaps gives escapeToCaps, and only nulls give an empty mapping. A malformed row outweighs
// a disagreement found before it, so reading cannot stop at the first difference. Numbers must fit
// 64 bits: 18446744073709551615 passes and one more is invalid. Sources are compared as numbers,
// so 1 and 0x1 in one array are duplicates.
std::vector<Case> cases() {
    return {
        {"no user mapping", "(null)", Outcome::mapping},
        {"no user mapping between blank lines", "\n\n  (null)\n\n", Outcome::mapping},
        {"one value, Dst before Src, larger source first",
         R"((
    { HIDKeyboardModifierMappingDst = 30064771296; HIDKeyboardModifierMappingSrc = 30064771129; },
    { HIDKeyboardModifierMappingDst = 30064771129; HIDKeyboardModifierMappingSrc = 30064771113; }
))",
         Outcome::mapping,
         {entry(escape, capsLock), entry(capsLock, leftControl)}},
        {"hexadecimal and decimal give one number",
         escapeToCaps,
         Outcome::mapping,
         {entry(escape, capsLock)}},
        {"quoted values, comments, a trailing comma and leading zeros",
         "( /* one */ { \"HIDKeyboardModifierMappingSrc\" = \"0X700000029\"; // src\n"
         " HIDKeyboardModifierMappingDst = 00030064771129; }, )",
         Outcome::mapping,
         {entry(escape, capsLock)}},
        {"the largest numbers",
         "({HIDKeyboardModifierMappingSrc = 18446744073709551615; HIDKeyboardModifierMappingDst = "
         "0xFFFFFFFFFFFFFFFF;})",
         Outcome::mapping,
         {entry(UINT64_MAX, UINT64_MAX)}},
        {"CRLF output",
         "(\r\n{\r\nHIDKeyboardModifierMappingDst = 30064771296;\r\nHIDKeyboardModifierMappingSrc = "
         "30064771129;\r\n}\r\n)\r\n",
         Outcome::mapping,
         {entry(capsLock, leftControl)}},
        {"table of two equal services",
         table("0x100000482  UserKeyMapping (\n{ HIDKeyboardModifierMappingDst = 30064771296; "
               "HIDKeyboardModifierMappingSrc = 30064771129; }\n)\n"
               "100000483    UserKeyMapping " +
               capsToControl + "\n"),
         Outcome::mapping,
         {entry(capsLock, leftControl)}},
        {"table with tabs in the header, a null row and a mapped row",
         "RegistryID\tKey\t\tValue\r\n100000482 UserKeyMapping (null)\r\n\r\n100000483 UserKeyMapping " +
             escapeToCaps,
         Outcome::mapping,
         {entry(escape, capsLock)}},
        {"table whose rows are all null", table("1 UserKeyMapping (null)\n\n2 UserKeyMapping (null)"),
         Outcome::mapping},
        {"table of two different mappings",
         table("1 UserKeyMapping " + capsToControl + "\n2 UserKeyMapping " + escapeToCaps),
         Outcome::disagree},
        {"table with a malformed row after a disagreement",
         table("1 UserKeyMapping " + capsToControl + "\n2 UserKeyMapping " + escapeToCaps +
               "\n3 UserKeyMapping (x"),
         Outcome::invalid},
        {"table without rows", table("\n\n"), Outcome::invalid},
        {"table with a line before the first row", table("garbage\n1 UserKeyMapping (null)"),
         Outcome::invalid},
        {"a fourth header word makes it one value", "RegistryID Key Value Extra\n1 UserKeyMapping (null)",
         Outcome::invalid},
        {"an entry with a third key",
         "({HIDKeyboardModifierMappingSrc = 1; HIDKeyboardModifierMappingDst = 2; Other = 3;})",
         Outcome::invalid},
        {"an entry without destination", "({HIDKeyboardModifierMappingSrc = 1;})", Outcome::invalid},
        {"two entries with one source",
         "({HIDKeyboardModifierMappingSrc = 1; HIDKeyboardModifierMappingDst = 2;}, "
         "{HIDKeyboardModifierMappingSrc = 0x1; HIDKeyboardModifierMappingDst = 3;})",
         Outcome::invalid},
        {"0x alone", "({HIDKeyboardModifierMappingSrc = 0x; HIDKeyboardModifierMappingDst = 2;})",
         Outcome::invalid},
        {"digits followed by letters",
         "({HIDKeyboardModifierMappingSrc = 12ab; HIDKeyboardModifierMappingDst = 2;})", Outcome::invalid},
        {"a decimal beyond 64 bits",
         "({HIDKeyboardModifierMappingSrc = 18446744073709551616; HIDKeyboardModifierMappingDst = 2;})",
         Outcome::invalid},
        {"a hexadecimal beyond 64 bits",
         "({HIDKeyboardModifierMappingSrc = 0x10000000000000000; HIDKeyboardModifierMappingDst = 2;})",
         Outcome::invalid},
        {"a negative number", "({HIDKeyboardModifierMappingSrc = -1; HIDKeyboardModifierMappingDst = 2;})",
         Outcome::invalid},
        {"a nested value", "({HIDKeyboardModifierMappingSrc = (1); HIDKeyboardModifierMappingDst = 2;})",
         Outcome::invalid},
        {"a dictionary at the top", "{HIDKeyboardModifierMappingSrc = 1; HIDKeyboardModifierMappingDst = 2;}",
         Outcome::invalid},
        {"an array of strings", "(a, b)", Outcome::invalid},
        {"an empty array is no mapping", "()", Outcome::mapping},
        {"empty output", "", Outcome::invalid},
        {"white space only", " \n\t\n", Outcome::invalid},
        {"invalid UTF-8", "(\xff)", Outcome::invalid},
        {"unbalanced", "({HIDKeyboardModifierMappingSrc = 1;", Outcome::invalid},
        {"deep nesting", nested(10000), Outcome::invalid},
        {"an XML property list, numbers as integers or strings",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><array><dict>
  <key>HIDKeyboardModifierMappingDst</key><integer>30064771296</integer>
  <key>HIDKeyboardModifierMappingSrc</key><string>0x700000039</string>
</dict></array></plist>)",
         Outcome::mapping,
         {entry(capsLock, leftControl)}},
        {"an XML negative integer",
         "<plist><array><dict><key>HIDKeyboardModifierMappingSrc</key><integer>-1</integer>"
         "<key>HIDKeyboardModifierMappingDst</key><integer>2</integer></dict></array></plist>",
         Outcome::invalid},
        {"an XML Boolean value",
         "<plist><array><dict><key>HIDKeyboardModifierMappingSrc</key><true/>"
         "<key>HIDKeyboardModifierMappingDst</key><integer>2</integer></dict></array></plist>",
         Outcome::invalid},
    };
}

class HIDMappingOutputCase : public testing::TestWithParam<Case> {};

TEST_P(HIDMappingOutputCase, Parses) {
    const auto &c = GetParam();
    // After the try block exactly one of these two is filled. An exception of another type is not
    // caught here and fails the test by itself.
    std::optional<HID::Mapping> mapping;
    std::optional<Base::Error> error;
    try {
        mapping = HID::parse(c.output);
    } catch (const Base::Error &caught) {
        error = caught;
    }
    switch (c.outcome) {
    case Outcome::mapping:
        // The message is evaluated only when the assertion fails; then parse has thrown, so error
        // holds a value and may be dereferenced.
        ASSERT_TRUE(mapping.has_value()) << error->description();
        EXPECT_EQ(*mapping, c.expected);
        break;
    case Outcome::invalid:
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3840);
        EXPECT_EQ(error->description(), "无法解析系统按键映射，未作更改。请稍后重试。");
        break;
    case Outcome::disagree:
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), "Tavrin.Caps");
        EXPECT_EQ(error->code(), 2);
        EXPECT_EQ(error->description(), "不同设备的系统按键映射不一致，未作更改。");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, HIDMappingOutputCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // descriptive name cannot be used. The number is the position in
                             // cases() counted from 1, and a row inserted in the middle renumbers
                             // those after it.
                             return "output" + std::to_string(info.index + 1);
                         });

} // namespace

TEST(HIDMappingOutput, CanonicalSortsBySourceAndRefusesOtherShapes) {
    // Order is by source number: escape, 0x700000029, comes before Caps Lock, 0x700000039,
    // although it is passed second.
    EXPECT_EQ(HID::canonical({entry(capsLock, leftControl), entry(escape, capsLock)}),
              (HID::Mapping{entry(escape, capsLock), entry(capsLock, leftControl)}));
    EXPECT_EQ(HID::canonical({}), HID::Mapping{});
    auto threeKeys = entry(1, 2);
    threeKeys["x"] = 3;
    // The three refused shapes are an entry with an extra key, an entry with a source but no
    // destination, and two entries that share source 1 with different destinations.
    for (const auto &mapping : {HID::Mapping{threeKeys}, HID::Mapping{{{std::string(HID::source), 1}}},
                                HID::Mapping{entry(1, 2), entry(1, 3)}}) {
        EXPECT_THROW(HID::canonical(mapping), Base::DomainError);
    }
}
