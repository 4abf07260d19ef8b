/*
 * Checks that Base::Json parses strictly, reads values with their paths in the errors, and writes
 * the same bytes for the same value. Most tests run a table of cases: an input goes through parse,
 * a Reader or write, and the result is compared with exact text, error messages included. Two
 * helpers turn a thrown DecodeError into its description, so a success and a failure can be
 * compared as plain strings. The writing tests cover both ways to the same bytes, write() for a
 * whole Value and Writer for single tokens, where take() hands over the finished text.
 */
#include "Base/Json.h"
#include "Base/JsonWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using Base::Json::DecodeError;
using Base::Json::Reader;
using Base::Json::Value;

namespace {

// The description of the DecodeError thrown by `body`, or "" when it throws none.
std::string decodeError(const std::function<void()> &body) {
    // Only a DecodeError is turned into text. Any other exception leaves the helper and fails the
    // test that called it.
    try {
        body();
    } catch (const DecodeError &error) {
        // A wrong domain is recorded as a failure, but the description is still returned, so the
        // caller's own comparison also runs.
        EXPECT_EQ(error.domain(), "Tavrin.Json");
        return error.description();
    }
    return "";
}

// The field's value as text, or the error description.
template <typename Int> std::string readInteger(const std::string &json) {
    // Parsing stands outside the try, so malformed JSON in a test table fails the test instead of
    // being returned as if the reader had reported it.
    const Value document = Base::Json::parse(json);
    const Reader source(document, "keyboard.rules[3].source");
    try {
        // std::to_string has no overload for a 16-bit integer, so it is promoted and printed as a
        // number: 65535 gives "65535".
        return std::to_string(source.requiredInteger<Int>("keyCode"));
    } catch (const DecodeError &error) {
        return error.description();
    }
}

} // namespace

// MARK: Parsing

TEST(JsonParse, IsStrict) {
    struct Case {
        std::string input;
        std::string error; // "" = parses
    };
    // The messages end with the line and the column, both counted from 1. In "[1,]" the bracket
    // after the comma is character 4, so column 4 is reported. A number too large for a double is
    // reported at its last character, which is 5 for "1e400" and 6 for "-1e400". A byte that
    // breaks a UTF-8 sequence is reported itself, not the lead byte: after the quote and \xC3
    // comes column 3.
    const Case cases[] = {
        {R"({"a": [1, 2.5, "x", true, null]})", ""},
        {"  7  ", ""},
        {R"("\u00e9\/")", ""},
        {"", "JSON 格式无效（第 1 行第 1 列）"},
        {"{} x", "JSON 格式无效（第 1 行第 4 列）"},
        {"[1,]", "JSON 格式无效（第 1 行第 4 列）"},
        {"// c\n{}", "JSON 格式无效（第 1 行第 1 列）"},
        {"{\"a\": 1 /* c */}", "JSON 格式无效（第 1 行第 9 列）"},
        {"1e400", "JSON 格式无效（第 1 行第 5 列）"},
        {"-1e400", "JSON 格式无效（第 1 行第 6 列）"},
        {"[NaN]", "JSON 格式无效（第 1 行第 2 列）"},
        {"{'a': 1}", "JSON 格式无效（第 1 行第 2 列）"},
        {"\"\xC3\"", "JSON 格式无效（第 1 行第 3 列）"},
        {"\"\xED\xA0\x80\"", "JSON 格式无效（第 1 行第 3 列）"},
        {"\"a\nb\"", "JSON 格式无效（第 1 行第 3 列）"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the trace adds the input at fault to the
    // failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decodeError([&] { Base::Json::parse(c.input); }), c.error);
    }
}

// Only JSON white space may follow the value. The reader underneath stops at a NUL as at the end
// of the text, so a NUL and whatever follows it would pass unseen.
TEST(JsonParse, RefusesEveryByteAfterTheValueButWhiteSpace) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        std::string error; // "" = parses
    };
    const Case cases[] = {
        {"{}\n\t \r\n", ""},
        {"{}\0"s, "JSON 格式无效（第 1 行第 3 列）"},
        {"{\"a\": 1}\0garbage"s, "JSON 格式无效（第 1 行第 9 列）"},
        {"7\0"s, "JSON 格式无效（第 1 行第 2 列）"},
        {"{}\r\n\0{\"b\": 2}"s, "JSON 格式无效（第 2 行第 1 列）"},
        {"\0{}"s, "JSON 格式无效（第 1 行第 1 列）"},
        {"[\"a\0b\"]"s, "JSON 格式无效（第 1 行第 4 列）"},
        {"{} garbage", "JSON 格式无效（第 1 行第 4 列）"},
        {"{}\f", "JSON 格式无效（第 1 行第 3 列）"},
        {"{}\v", "JSON 格式无效（第 1 行第 3 列）"},
        {"{}\xC2\xA0", "JSON 格式无效（第 1 行第 3 列）"},
    };
    for (const auto &c : cases) {
        // PrintToString escapes the control characters, so a NUL or a form feed is visible in the
        // failure message.
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(decodeError([&] { Base::Json::parse(c.input); }), c.error);
    }
}

// The place of a parse error is where an editor shows it: lines end at LF, CR LF or CR, and a
// column is a character, whatever its UTF-8 length.
TEST(JsonParse, SaysTheLineAndColumnInCharacters) {
    struct Case {
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        {"{\n  \"名称\": \"中文\" x}", "JSON 格式无效（第 2 行第 14 列）"},
        {"{\r\n  \"名称\": \"中文\" x}", "JSON 格式无效（第 2 行第 14 列）"},
        {"{\r  \"名称\": \"中文\" x}", "JSON 格式无效（第 2 行第 14 列）"},
        {"[\"一\",\r\n\"二二\",\n\n 3 4]", "JSON 格式无效（第 4 行第 4 列）"},
        {"[\"😀é\" x]", "JSON 格式无效（第 1 行第 7 列）"},
        {"\xEF\xBB\xBF{\"键\" x}", "JSON 格式无效（第 1 行第 6 列）"},
        {"{\n\"键\": ", "JSON 格式无效（第 2 行第 6 列）"},
        {"[\n\"\xC3\"]", "JSON 格式无效（第 2 行第 3 列）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(decodeError([&] { Base::Json::parse(c.input); }), c.error);
    }
}

// A repeated key is no parse error and the earlier value is dropped. The token writer is stricter
// and refuses to write a repeated key.
TEST(JsonParse, DuplicateKeysKeepTheLast) {
    const Value v = Base::Json::parse(R"({"a": 1, "a": 2})");
    EXPECT_EQ(Reader(v).requiredInteger<int>("a"), 2);
}

// Objects and arrays share one depth limit. Alone, the 513th bracket is one too many and stands at
// column 513. Under a key the object already uses one level, so the 512th bracket fails: six
// characters come before the brackets, and 6 + 512 gives column 518.
TEST(JsonParse, NestingIsLimitedTo512) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(Base::Json::parse(nested(512)));
    EXPECT_EQ(decodeError([&] { Base::Json::parse(nested(513)); }), "JSON 格式无效（第 1 行第 513 列）");
    EXPECT_EQ(decodeError([&] { Base::Json::parse("{\"a\": " + nested(513) + "}"); }),
              "JSON 格式无效（第 1 行第 518 列）");
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(Base::Json::parse("[\"" + std::string(1000, '[') + "\\\"{\"]"));
}

// The depth limit must stop the parser at the first bracket too many, long before the input ends;
// recursion over the whole input could exhaust the stack. The prefix with the key is 12 characters
// and its object is one level, so the failing bracket is at 12 + 512 = 524.
TEST(JsonParse, FiveMegabytesOfOpenBracketsFailWithoutCrashing) {
    const std::string input(5 * 1024 * 1024, '[');
    EXPECT_EQ(decodeError([&] { Base::Json::parse(input); }), "JSON 格式无效（第 1 行第 513 列）");
    const std::string underKey = "{\"ignored\": " + input + "], \"b\": 1}";
    EXPECT_EQ(decodeError([&] { Base::Json::parse(underKey); }), "JSON 格式无效（第 1 行第 524 列）");
}

// The parser's limit of 512 does not bind values built in code, so the writer has to cope with any
// depth without a stack frame for each level.
TEST(JsonWriter, DeepValueDoesNotExhaustTheStack) {
    const std::size_t depth = 200'000;
    Value v = Value::array();
    // Each round wraps the value so far in a new array. The moves matter: copying the nested value
    // every round would repeat all the earlier work. Starting from one empty array, the result is
    // depth + 1 arrays, hence the depth + 1 brackets expected on each side.
    for (std::size_t i = 0; i < depth; ++i) {
        Value outer = Value::array();
        outer.push_back(std::move(v));
        v = std::move(outer);
    }
    const std::string written = Base::Json::write(v, {.compact = true});
    EXPECT_EQ(written, std::string(depth + 1, '[') + std::string(depth + 1, ']'));
}

// MARK: Reading

TEST(JsonReader, IntegerRules) {
    // The expected text for the same JSON value read as each of four integer types: either the
    // number or the whole error message.
    struct Case {
        std::string value;
        std::string u16, i32, u64, i64;
    };
    // The path given to the Reader in readInteger comes first in the message, followed by the key.
    // A value that is not a whole number is a type error, while a whole number that does not fit
    // is a range error.
    const std::string type = "keyboard.rules[3].source.keyCode：应为整数";
    const std::string range = "keyboard.rules[3].source.keyCode：超出范围";
    const std::string missing = "keyboard.rules[3].source.keyCode：缺少必需的值";
    // The form of the number does not matter, only its value: 4.0 reads as 4, and 1e300 is whole
    // but out of range. The edges test doubles near the limits. 1.8446744073709552e19 is 2^64 and
    // fits nowhere, while 1.8446744073709550e19 is the next double below, 2^64 - 2048, and fits
    // the unsigned 64-bit type. 2^63 fits that type but not the signed one, whereas -2^63 fits the
    // signed one exactly.
    const Case cases[] = {
        {"0", "0", "0", "0", "0"},
        {"4", "4", "4", "4", "4"},
        {"4.0", "4", "4", "4", "4"},
        {"-0.0", "0", "0", "0", "0"},
        {"4.5", type, type, type, type},
        {"65535", "65535", "65535", "65535", "65535"},
        {"65536", range, "65536", "65536", "65536"},
        {"-1", range, "-1", range, "-1"},
        {"-1.0", range, "-1", range, "-1"},
        {"70000", range, "70000", "70000", "70000"},
        {"2147483648", range, range, "2147483648", "2147483648"},
        {"-2147483648", range, "-2147483648", range, "-2147483648"},
        {"18446744073709551615", range, range, "18446744073709551615", range},
        {"18446744073709551616", range, range, range, range}, // parsed as a double 2^64
        {"1.8446744073709552e19", range, range, range, range},
        {"1.8446744073709550e19", range, range, "18446744073709549568", range},
        {"9223372036854775807", range, range, "9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", range, range, "9223372036854775808", range},
        {"-9223372036854775808", range, range, range, "-9223372036854775808"},
        {"-9.223372036854775808e18", range, range, range, "-9223372036854775808"},
        {"9.223372036854775808e18", range, range, "9223372036854775808", range},
        {"1e300", range, range, range, range},
        {"true", type, type, type, type},
        {"false", type, type, type, type},
        {"\"4\"", type, type, type, type},
        {"[4]", type, type, type, type},
        {"{}", type, type, type, type},
        {"null", missing, missing, missing, missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string json = R"({"keyCode": )" + c.value + "}";
        EXPECT_EQ(readInteger<std::uint16_t>(json), c.u16);
        EXPECT_EQ(readInteger<std::int32_t>(json), c.i32);
        EXPECT_EQ(readInteger<std::uint64_t>(json), c.u64);
        EXPECT_EQ(readInteger<std::int64_t>(json), c.i64);
    }
    // An absent key gives the same message as an explicit null, the last case of the table.
    EXPECT_EQ(readInteger<std::uint16_t>("{}"), missing);
}

// Both bounds are inclusive: 5 passes for 0 to 5, and 200 passes for an upper bound of 200. The
// unsigned form takes only an upper bound, as zero is its natural lower one.
TEST(JsonReader, ExplicitRanges) {
    const Value v = Base::Json::parse(R"({"a": 5, "b": 200})");
    const Reader r(v);
    EXPECT_EQ(r.required("a").int64(0, 5), 5);
    EXPECT_EQ(decodeError([&] { r.required("a").int64(6, 9); }), "a：超出范围");
    EXPECT_EQ(r.required("b").uint64(200), 200u);
    EXPECT_EQ(decodeError([&] { r.required("b").uint64(199); }), "b：超出范围");
}

TEST(JsonReader, ScalarTypes) {
    const Value v = Base::Json::parse(
        R"({"s": "x", "e": "", "t": true, "f": false, "i": 3, "u": 18446744073709551615, "d": 0.25, "n": null,
            "o": {}, "a": []})");
    const Reader r(v, "doc");
    EXPECT_EQ(r.requiredString("s"), "x");
    EXPECT_EQ(r.requiredString("e"), "");
    EXPECT_TRUE(r.requiredBool("t"));
    EXPECT_FALSE(r.requiredBool("f"));
    EXPECT_EQ(r.requiredNumber("i"), 3.0);
    // This integer has no exact double, so it is rounded to the nearest one, 2^64. The literal on
    // the right rounds the same way.
    EXPECT_EQ(r.requiredNumber("u"), 18446744073709551615.0);
    EXPECT_EQ(r.requiredNumber("d"), 0.25);

    struct Case {
        std::function<void()> read;
        std::string error;
    };
    // Optional readers forgive a value that is absent, not one of the wrong type. Asking a string
    // for a member reports the string itself as no object, while asking an empty array for element
    // 0 reports the element, "doc.a[0]", as missing.
    const Case cases[] = {
        {[&] { r.requiredString("i"); }, "doc.i：应为字符串"},
        {[&] { r.requiredString("t"); }, "doc.t：应为字符串"},
        {[&] { r.requiredString("n"); }, "doc.n：缺少必需的值"},
        {[&] { r.requiredString("missing"); }, "doc.missing：缺少必需的值"},
        {[&] { r.requiredBool("i"); }, "doc.i：应为布尔值"},
        {[&] { r.requiredBool("s"); }, "doc.s：应为布尔值"},
        {[&] { r.requiredNumber("t"); }, "doc.t：应为数字"},
        {[&] { r.requiredNumber("s"); }, "doc.s：应为数字"},
        {[&] { r.required("a").expectObject(); }, "doc.a：应为对象"},
        {[&] { r.required("o").expectArray(); }, "doc.o：应为数组"},
        {[&] { r.required("s").required("x"); }, "doc.s：应为对象"},
        {[&] { r.required("o").size(); }, "doc.o：应为数组"},
        {[&] { r.required("a")[0]; }, "doc.a[0]：缺少必需的值"},
        {[&] { r.optionalString("i"); }, "doc.i：应为字符串"},
        {[&] { r.optionalBool("i"); }, "doc.i：应为布尔值"},
        {[&] { r.optionalNumber("s"); }, "doc.s：应为数字"},
        {[&] { r.optionalInteger<int>("d"); }, "doc.d：应为整数"},
    };
    // A lambda has no text to show, so the trace gives the index of the failing case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decodeError(cases[i].read), cases[i].error);
    }
}

TEST(JsonReader, OptionalMissingOrNullIsAbsent) {
    const Value v = Base::Json::parse(R"({"n": null, "s": "", "b": false, "i": 0})");
    const Reader r(v);
    EXPECT_EQ(r.optionalString("n"), std::nullopt);
    EXPECT_EQ(r.optionalString("missing"), std::nullopt);
    EXPECT_EQ(r.optionalBool("n"), std::nullopt);
    EXPECT_EQ(r.optionalNumber("n"), std::nullopt);
    EXPECT_EQ(r.optionalInteger<int>("n"), std::nullopt);
    EXPECT_FALSE(r.optional("n").has_value());
    // An empty string, false and 0 are values that are present. Code that tests them for truth
    // instead of for nullopt would lose them.
    EXPECT_EQ(r.optionalString("s"), std::optional<std::string>(""));
    EXPECT_EQ(r.optionalBool("b"), std::optional<bool>(false));
    EXPECT_EQ(r.optionalInteger<int>("i"), std::optional<int>(0));
    EXPECT_TRUE(r.has("s"));
    // The key "n" exists in the document, but has() answers false because null counts as absent.
    EXPECT_FALSE(r.has("n"));
    EXPECT_FALSE(r.has("missing"));
}

TEST(JsonReader, PathsNameTheValue) {
    const Value v =
        Base::Json::parse(R"({"keyboard": {"rules": [{}, {}, {}, {"source": {"keyCode": true}}]}})");
    const Reader root(v);
    // The root has an empty path, so the message has no path and no separator in front of it.
    EXPECT_EQ(decodeError([&] { root.expectArray(); }), "应为数组");
    const Reader rules = root.required("keyboard").required("rules");
    EXPECT_EQ(rules.path(), "keyboard.rules");
    // An ASSERT, because the next lines index elements up to 3 and mean nothing if the array is
    // shorter.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[3].path(), "keyboard.rules[3]");
    EXPECT_EQ(decodeError([&] { rules[3].required("source").requiredInteger<std::uint16_t>("keyCode"); }),
              "keyboard.rules[3].source.keyCode：应为整数");
    EXPECT_EQ(decodeError([&] { rules[0].required("source"); }), "keyboard.rules[0].source：缺少必需的值");
    // The dot is left out when the parent path is empty, and an index never takes a dot: "a" with
    // 3 gives "a[3]".
    EXPECT_EQ(Base::Json::childPath("", "a"), "a");
    EXPECT_EQ(Base::Json::childPath("a", "b"), "a.b");
    EXPECT_EQ(Base::Json::elementPath("a", 3), "a[3]");
    EXPECT_EQ(Base::Json::elementPath("", 0), "[0]");
}

// fail() lets a caller reject a value for reasons of its own, and puts the value's path before the
// text it is given.
TEST(JsonReader, FailUsesThePath) {
    const Value v = Base::Json::parse(R"({"a": "x"})");
    EXPECT_EQ(decodeError([&] { Reader(v).required("a").fail("无效的值"); }), "a：无效的值");
}

// MARK: Writing

TEST(JsonWriter, ByteExactNestedValue) {
    // The members are set in an order other than the sorted one, so the expected text proves that
    // the writer's order does not depend on insertion. "keyCodes" comes before "keyboard" because
    // the capital C has a lower code than the small b.
    Value v = Value::object();
    v["keyboard"]["enabled"] = true;
    v["keyboard"]["rules"] = Value::array();
    v["keyboard"]["rules"].push_back(Value{{"url", "https://example.com/a"},
                                           {"tenth", 0.1},
                                           {"thirteen", 0.13},
                                           {"whole", 1.0},
                                           {"negativeZero", -0.0},
                                           {"max", std::numeric_limits<std::uint64_t>::max()},
                                           {"min", std::numeric_limits<std::int64_t>::min()},
                                           {"empty", Value::object()},
                                           {"none", Value::array()},
                                           {"nothing", nullptr},
                                           {"text", "引号\"\\\n\t\x01\x1f é"}});
    v["keyCodes"] = {1, 2};
    v["Z"] = false;
    // The text is a raw string, so its backslashes are the ones the writer must put out. Empty
    // containers stay on one line, whole doubles lose their fraction, negative zero becomes 0, the
    // 64-bit limits keep all their digits, and no line break follows the last brace.
    const std::string expected = R"({
  "Z": false,
  "keyCodes": [
    1,
    2
  ],
  "keyboard": {
    "enabled": true,
    "rules": [
      {
        "empty": {},
        "max": 18446744073709551615,
        "min": -9223372036854775808,
        "negativeZero": 0,
        "none": [],
        "nothing": null,
        "tenth": 0.1,
        "text": "引号\"\\\n\t\u0001\u001f é",
        "thirteen": 0.13,
        "url": "https://example.com/a",
        "whole": 1
      }
    ]
  }
})";
    EXPECT_EQ(Base::Json::write(v), expected);

    // Compact output drops every space and line break between tokens, but keeps the order and the
    // escapes.
    EXPECT_EQ(Base::Json::write(v, {.compact = true}),
              R"({"Z":false,"keyCodes":[1,2],"keyboard":{"enabled":true,"rules":[{"empty":{},)"
              R"("max":18446744073709551615,"min":-9223372036854775808,"negativeZero":0,"none":[],)"
              R"("nothing":null,"tenth":0.1,"text":"引号\"\\\n\t\u0001\u001f é","thirteen":0.13,)"
              R"("url":"https://example.com/a","whole":1}]}})");
}

// Escaping "/" is off by default. When asked for, it applies to keys as well as values, and it
// works the same with or without the compact layout.
TEST(JsonWriter, EscapesSlashOnlyWhenAsked) {
    const Value v = {{"a/b", "c/d"}};
    EXPECT_EQ(Base::Json::write(v), "{\n  \"a/b\": \"c/d\"\n}");
    EXPECT_EQ(Base::Json::write(v, {.escapeSlash = true}), "{\n  \"a\\/b\": \"c\\/d\"\n}");
    EXPECT_EQ(Base::Json::write(v, {.escapeSlash = true, .compact = true}), R"({"a\/b":"c\/d"})");
}

TEST(JsonWriter, ScalarsAndEmptyRoots) {
    struct Case {
        Value value;
        std::string text;
    };
    // DEL (\x7f) is written as it is, since JSON requires escapes only for control characters
    // below 0x20, quotes and backslashes. The NUL string needs its explicit length, or it would be
    // empty. Doubles take the shorter of the fixed and scientific forms: 1e-7 becomes "1e-07",
    // 2^63 stays in 19 digits.
    const Case cases[] = {
        {Value::object(), "{}"},
        {Value::array(), "[]"},
        {Value(nullptr), "null"},
        {Value("\b\f\r\x7f/"), "\"\\b\\f\\r\x7f/\""},
        {Value(std::string("\0", 1)), "\"\\u0000\""},
        {Value(-5), "-5"},
        {Value(1e21), "1e+21"},
        {Value(-1e300), "-1e+300"},
        {Value(9223372036854775808.0), "9223372036854775808"},
        {Value(-9223372036854775808.0), "-9223372036854775808"},
        {Value(18446744073709551616.0), "18446744073709551616"}, // to_chars: fixed is shorter,
        {Value(5e-324), "5e-324"},
        {Value(1e-7), "1e-07"},
        {Value(123.456), "123.456"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base::Json::write(c.value), c.text);
    }
}

// Code point order equals the byte order of UTF-8. The last two keys tell it from UTF-16 order:
// U+FF41 sorts before U+1F600 here, but a surrogate pair starting with D83D would sort before
// FF41.
TEST(JsonWriter, KeysSortByCodePoint) {
    const Value v = {{"é", 1}, {"z", 2}, {"Z", 3}, {"中", 4}, {"😀", 5}, {"\xEF\xBD\x81", 6}};
    EXPECT_EQ(Base::Json::write(v, {.compact = true}),
              "{\"Z\":3,\"z\":2,\"é\":1,\"中\":4,\"\xEF\xBD\x81\":6,\"😀\":5}");
}

TEST(JsonWriter, RefusesWhatCannotBeReadBack) {
    // JSON has no text for NaN or infinity, and the parser refuses invalid UTF-8. Bad content is
    // found inside containers and in keys too, not only at the top.
    const Value cases[] = {
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(std::numeric_limits<double>::infinity()),
        Value{{"a", {1, -std::numeric_limits<double>::infinity()}}},
        Value("\xC3"),
        Value("\xED\xA0\x80"),
        Value{{"\xFF", 1}},
    };
    for (const auto &v : cases) {
        EXPECT_THROW(Base::Json::write(v), Base::Error);
    }
    EXPECT_THROW(Base::Json::formatDouble(std::numeric_limits<double>::quiet_NaN()), Base::Error);
}

TEST(JsonWriter, DoublesRoundTripExactly) {
    const double values[] = {
        0.1,
        0.13,
        0.30000000000000004,
        1.0 / 3.0,
        2.0 / 3.0,
        -1.5,
        4.35,
        0.32,
        1e-7,
        2.5e-8,
        123.456,
        1e21,
        1e22,
        9.999999999999999e22,
        123456789012345680000.0,
        9007199254740991.0,
        9007199254740992.0,
        9223372036854774784.0,
        9223372036854775808.0,
        18446744073709549568.0,
        18446744073709551616.0,
        -9223372036854775808.0,
        -9223372036854777856.0,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),
        1.7976931348623157e308,
        2.2250738585072009e-308,
        5e-324,
        0.0,
    };
    for (const double d : values) {
        // The negated value is tested as well, so for 0.0 this also covers -0.0.
        for (const double value : {d, -d}) {
            SCOPED_TRACE(Base::Json::formatDouble(value));
            const Value parsed = Base::Json::parse(Base::Json::write(Value{{"x", value}}));
            // The comparison below is of bits, because 0.0 == -0.0 would hide a lost sign. Both
            // zeros are written as "0" and must come back as positive zero, whose bits are all 0.
            const double back = Reader(parsed).requiredNumber("x");
            if (value == 0)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(back), 0u);
            else
                EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
        }
    }
}

// Integers and doubles that are equal must not be told apart in the output, so text can be
// compared in place of values.
TEST(JsonWriter, EqualValuesGiveEqualBytes) {
    EXPECT_EQ(Base::Json::write(Value(1.0)), Base::Json::write(Value(1)));
    EXPECT_EQ(Base::Json::write(Value(-0.0)), Base::Json::write(Value(0u)));
    EXPECT_EQ(Base::Json::formatDouble(2.0), "2");
    EXPECT_EQ(Base::Json::formatDouble(0.5), "0.5");
}

// Written token by token, an object's keys must come as the value writer sorts them; anything
// else would be bytes that no value gives, so it is refused rather than written.
TEST(JsonWriter, TokensGiveTheValueBytesOrAreRefused) {
    using Base::Json::Writer;
    // The keys are given in the order that KeysSortByCodePoint expects, so the token writer must
    // accept them as they come.
    Writer keys({.compact = true});
    keys.beginObject();
    for (const auto *key : {"Z", "z", "é", "中", "\xEF\xBD\x81", "😀"})
        keys.member(key, 1);
    keys.endObject();
    EXPECT_EQ(keys.take(), "{\"Z\":1,\"z\":1,\"é\":1,\"中\":1,\"\xEF\xBD\x81\":1,\"😀\":1}");

    const auto twoKeys = [](const char *first, const char *second) {
        // The inner lambda captures by value because it runs after the outer call has returned and
        // its parameters are gone.
        return [=](Writer &w) {
            w.beginObject();
            w.member(first, 1);
            w.member(second, 1);
        };
    };
    const auto tokens = [](std::vector<std::function<void(Writer &)>> steps) {
        return [=](Writer &w) {
            for (const auto &step : steps)
                step(w);
        };
    };
    const auto object = [](Writer &w) { w.beginObject(); };
    const auto array = [](Writer &w) { w.beginArray(); };
    const auto keyA = [](Writer &w) { w.key("a"); };
    const auto one = [](Writer &w) { w.value(1); };
    // Keys must rise strictly, so an equal key is refused like a lower one. Inside an object keys
    // and values alternate, and a text holds exactly one top-level value. The case "nothing"
    // writes no token at all, so there only take() can throw.
    const std::pair<const char *, std::function<void(Writer &)>> misuses[] = {
        {"keys out of order", twoKeys("b", "a")},
        {"a key repeated", twoKeys("a", "a")},
        {"a capital after a small letter", twoKeys("a", "Z")},
        {"a value without its key", tokens({object, one})},
        {"a key without its value", tokens({object, keyA, [](Writer &w) { w.endObject(); }})},
        {"a key in an array", tokens({array, keyA})},
        {"a second top-level value", tokens({one, one})},
        {"the wrong end", tokens({object, [](Writer &w) { w.endArray(); }})},
        {"an open container", array},
        {"nothing", [](Writer &) {}},
    };
    for (const auto &[name, misuse] : misuses) {
        // Each misuse gets a new Writer, so no state is left from the case before. Calling the
        // writer wrongly gives std::logic_error, whereas data that cannot be written gives
        // Base::Error.
        Writer writer;
        EXPECT_THROW(
            {
                misuse(writer);
                writer.take();
            },
            std::logic_error)
            << name;
    }
}

// The string writer takes texts eight bytes at a time: an escape or a non-ASCII character at every
// offset of a word, and texts of every length around a word, give the bytes nlohmann's own writer
// gives (which escapes the same characters the same way, and "/" never).
TEST(JsonWriter, TextsAreEscapedWhereverTheirCharactersFall) {
    // The pieces differ in length, from one byte to seven, so joining them moves the characters
    // that need care to different places in a word.
    const std::string_view pieces[] = {"a",  "abcdefg", "\"", "\\", "/",  "\x01", "\x1f", "\x7f",
                                       "\b", "\t",      "\n", "\f", "\r", "é",    "中",   "😀"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Zero to eight pieces are joined; with zero the empty text is tested.
        for (auto count = random() % 9; count > 0; --count)
            text += pieces[random() % std::size(pieces)];
        const auto expected = Value(text).dump();
        Base::Json::Writer writer;
        writer.value(text);
        ASSERT_EQ(writer.take(), expected) << text;

        auto slashes = expected;
        // The search resumes two characters on, past the slash just written. From one character on
        // it would find that same slash again and never end: in "a/b" with its quotes the slash is
        // at 2, is replaced by two characters, and the search goes on at 4.
        for (auto at = slashes.find('/'); at != std::string::npos; at = slashes.find('/', at + 2))
            slashes.replace(at, 1, "\\/");
        Base::Json::Writer escaping({.escapeSlash = true});
        escaping.value(text);
        ASSERT_EQ(escaping.take(), slashes) << text;
    }
    // Invalid UTF-8 in the last, short piece of a text is found as in the first.
    for (const std::string text : {"\xff", "abcdefgh\xc3",
                                   "\xc3"
                                   "abcdefgh"})
        EXPECT_THROW(Base::Json::write(Value(text)), Base::Error) << text.size();
}
