/*
 * Pins down how a configuration document moves between memory and JSON text, including defaults,
 * limits and the exact failure texts. Most tests start from the default document, change one thing
 * and compare the failure or the bytes. Decoding lifts older versions to the current one, whereas
 * a document in memory must already carry it. Encoding reports the same failures as validation and
 * then gives no bytes. The last tests call the streaming encoder directly, without validation, and
 * hold it against the general JSON writer, so a new field has to reach both ways of writing.
 */
#include "Quenlar/ConfigurationDocument.h"

#include "Failure.h"
#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationGuide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

using LunketCore::MappingRule;
using LunketCore::Shortcut;
using Quenlar::ConfigurationDocument;
using QuenlarTests::failureOf;
using Value = Base::Json::Value;
using D = ConfigurationDocument;

namespace {

// Compared whole with what failureOf returns, which is an empty text when nothing failed.
// Rewording a message in the program means changing it here too.
const std::string versionMessage = "不支持此配置版本，请升级 Tavrin。";
const std::string scrollMessage = "鼠标速度须在 0.2–3，平滑度须在 0–1。";
const std::string shortcutMessage = "快捷键 keyCode 或 modifiers 无效。";
const std::string capMessage = "配置文件超过 5 MB。";

// The default document's JSON, for editing by hand.
Value defaultJson() {
    // Starting from the program's own output keeps the JSON valid, so a test's single edit is the
    // only reason a document can be refused.
    return Base::Json::parse(ConfigurationDocument().encoded());
}

// Goes through text and not straight from the value, so that the parser and the size check take
// part as they do for a file.
ConfigurationDocument decodeJson(const Value &json) {
    return ConfigurationDocument::decode(Base::Json::write(json));
}

MappingRule keyboardRule(Shortcut source, Shortcut target) {
    // A fresh identity for each rule keeps rules from clashing as duplicates; a test that wants a
    // clash has to copy a rule.
    return MappingRule(Base::Uuid::random(), "规则", std::nullopt, source, target, true, std::nullopt);
}

} // namespace

TEST(ConfigurationDocument, DefaultDocumentRoundTripsToTheSameBytes) {
    // One object serves the whole test, because a second default document would have other preset
    // identities and so other bytes.
    const ConfigurationDocument document;
    EXPECT_EQ(document.schema, "tavrin.schema.json");
    EXPECT_EQ(document.schemaVersion, 3);
    EXPECT_EQ(document._guide, Quenlar::ConfigurationGuide::fields());
    EXPECT_EQ(document.keyboard.terminalPresetsVersion, 3);
    EXPECT_EQ(document.mouseGestures.rules.size(), 8u);
    EXPECT_EQ(document.trackpad.mappings.size(), 19u);

    const auto bytes = document.encoded();
    // Encoding the same document twice must give identical text, or an unchanged configuration
    // would look changed.
    EXPECT_EQ(bytes, document.encoded());
    const auto decoded = ConfigurationDocument::decode(bytes);
    EXPECT_EQ(decoded, document);
    EXPECT_EQ(decoded.encoded(), bytes);

    // Keys in byte order: "$schema" and "_guide" lead, "schemaVersion" and "trackpad" close.
    EXPECT_EQ(bytes.rfind("{\n  \"$schema\": \"tavrin.schema.json\",\n  \"_guide\": {\n", 0), 0u);
    // The line break and exactly two spaces belong to the searched text, so it finds keys of the
    // outermost object and passes over deeper ones of the same name.
    const auto position = [&](const char *key) { return bytes.find(std::string("\n  \"") + key + "\": "); };
    const char *order[] = {"$schema",       "_guide",        "input",   "keyboard",
                           "mouseGestures", "schemaVersion", "trackpad"};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i];
    // In byte order "C" (0x43) comes before "b" (0x62). A sort that ignores case would put
    // "keyboard" first.
    EXPECT_LT(bytes.find("\"keyCodes\""), bytes.find("\"keyboard\""));
    // The text ends with its last bracket, without a closing line break.
    EXPECT_NE(bytes.back(), '\n');
}

TEST(ConfigurationDocument, EqualityIsMemberWise) {
    const ConfigurationDocument document;
    EXPECT_NE(document, ConfigurationDocument()); // fresh preset identities
    auto copy = document;
    EXPECT_EQ(copy, document);
    copy._guide["sync"] += " ";
    EXPECT_NE(copy, document);
    // Restored first, so that the next difference comes from the preset version alone and not from
    // the changed guide.
    copy = document;
    copy.trackpad.presetVersion.reset();
    EXPECT_NE(copy, document);
}

TEST(ConfigurationDocument, HandWrittenFileReadsAndIsWrittenCanonically) {
    // Shuffled keys, a lower-case id, integers written as 4.0, "\/" escapes, an older version, no guide.
    const std::string text =
        R"({"mouseGestures":{"rules":[],"apps":[],"minimumDistance":28.0,"showTrail":true,
 "enabled":false,"version":1},
 "trackpad":{"threshold":0.13,"enabled":true,"apps":[],"mappings":[{"showCursor":true,"keyLabel":"",
  "keyModifiers":0,"keyCode":0.0,"modifiers":0,"enabled":true,"action":"openResource",
  "resource":"https:\/\/example.com\/a","gesture":{"motion":"tap","fingers":3.0},"bundleID":"*",
  "id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}]},
 "keyboard":{"rules":[],"apps":[],"enabled":true,"version":1},
 "input":{"speed":2},
 "schemaVersion":1})";
    const auto document = ConfigurationDocument::decode(text);
    // The file says 1. Reading lifts an accepted older version to 3, so the document can be
    // validated and written without a separate step.
    EXPECT_EQ(document.schemaVersion, 3);
    EXPECT_EQ(document.schema, "tavrin.schema.json");
    EXPECT_EQ(document._guide, Quenlar::ConfigurationGuide::fields());
    EXPECT_EQ(document.input.speed, 2);
    // A value absent from the file stays absent. Filling in the default document's preset version
    // would claim presets that this file does not have.
    EXPECT_EQ(document.trackpad.presetVersion, std::nullopt);
    ASSERT_EQ(document.trackpad.mappings.size(), 1u);
    EXPECT_EQ(document.trackpad.mappings[0].resource, "https://example.com/a");

    const auto bytes = document.encoded();
    // Identities are written in capitals whatever the file used, one of the changes that bring
    // hand-written files to a single form.
    EXPECT_NE(bytes.find("\"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), std::string::npos);
    EXPECT_NE(bytes.find("\"resource\": \"https://example.com/a\""), std::string::npos);
    EXPECT_NE(bytes.find("\"fingers\": 3,"), std::string::npos);
    EXPECT_NE(bytes.find("\"schemaVersion\": 3,"), std::string::npos);
    // An absent optional is left out altogether, not written as null.
    EXPECT_EQ(bytes.find("\"presetVersion\": "), std::string::npos);
    // The canonical text must mean the same as the hand-written one, although their bytes differ.
    EXPECT_EQ(ConfigurationDocument::decode(bytes), document);
}

TEST(ConfigurationDocument, EnvelopeDecoding) {
    const struct {
        const char *name;
        // Edits the JSON before it is decoded, so it can produce wrong types and missing keys that
        // the typed document could not hold.
        std::function<void(Value &)> edit;
        std::string expected;                           // "" when the document is read
        std::function<bool(const D &)> check = nullptr; // about the document read
    } cases[] = {
        {"version 1 reads as 3", [](Value &j) { j["schemaVersion"] = 1; }, "",
         [](const D &d) { return d.schemaVersion == 3; }},
        {"version 2", [](Value &j) { j["schemaVersion"] = 2; }, ""},
        {"version 3.0", [](Value &j) { j["schemaVersion"] = 3.0; }, ""},
        {"version 0", [](Value &j) { j["schemaVersion"] = 0; }, versionMessage},
        {"version 4", [](Value &j) { j["schemaVersion"] = 4; }, versionMessage},
        {"version -1", [](Value &j) { j["schemaVersion"] = -1; }, versionMessage},
        {"version \"3\"", [](Value &j) { j["schemaVersion"] = "3"; }, "schemaVersion：应为整数"},
        {"version 3.5", [](Value &j) { j["schemaVersion"] = 3.5; }, "schemaVersion：应为整数"},
        {"no version", [](Value &j) { j.erase("schemaVersion"); }, "schemaVersion：缺少必需的值"},
        {"no $schema", [](Value &j) { j.erase("$schema"); }, "",
         [](const D &d) { return d.schema == "tavrin.schema.json"; }},
        {"null $schema", [](Value &j) { j["$schema"] = nullptr; }, "",
         [](const D &d) { return d.schema == "tavrin.schema.json"; }},
        {"custom $schema survives", [](Value &j) { j["$schema"] = "../schemas/mine.json"; }, "",
         [](const D &d) {
             // A path the user chose is written back as it was; only a missing or null value is
             // replaced by the default name.
             return d.encoded().find("\"$schema\": \"../schemas/mine.json\"") != std::string::npos;
         }},
        {"$schema not a string", [](Value &j) { j["$schema"] = 5; }, "$schema：应为字符串"},
        {"no guide", [](Value &j) { j.erase("_guide"); }, "",
         [](const D &d) { return d._guide == Quenlar::ConfigurationGuide::fields(); }},
        {"null guide", [](Value &j) { j["_guide"] = nullptr; }, "",
         [](const D &d) { return d._guide.size() == 19; }},
        {"guide with an extra key is used as read",
         [](Value &j) {
             // Replaces the whole guide with an object of one key.
             j["_guide"] = {{"mine", "我的说明"}};
         },
         "",
         [](const D &d) {
             // The built-in entries are not merged in: a guide found in the file stands as read,
             // while a missing or null one is filled in.
             return d._guide == std::map<std::string, std::string>{{"mine", "我的说明"}};
         }},
        {"guide value not a string", [](Value &j) { j["_guide"]["sync"] = 1; }, "_guide.sync：应为字符串"},
        {"guide not an object", [](Value &j) { j["_guide"] = "说明"; }, "_guide：应为对象"},
        {"unknown key dropped",
         [](Value &j) {
             // Unknown keys do not stop the reading, but they are not kept, so reading and writing
             // a file once removes them.
             j["extra"] = {1, 2};
         },
         "", [](const D &d) { return d.encoded().find("extra") == std::string::npos; }},
        {"no input", [](Value &j) { j.erase("input"); }, "input：缺少必需的值"},
        {"no keyboard", [](Value &j) { j.erase("keyboard"); }, "keyboard：缺少必需的值"},
        {"no trackpad", [](Value &j) { j.erase("trackpad"); }, "trackpad：缺少必需的值"},
        {"no mouseGestures", [](Value &j) { j.erase("mouseGestures"); }, "mouseGestures：缺少必需的值"},
        {"bad version before a missing section",
         [](Value &j) {
             // Two defects at once show the order of the checks. A file of an unsupported version
             // may be laid out differently, so the version has to be judged before a section is
             // reported missing.
             j["schemaVersion"] = 9;
             j.erase("mouseGestures");
         },
         versionMessage},
        {"input key order decides", [](Value &j) { j["input"]["enabled"] = 1; }, "input.enabled：应为布尔值"},
        {"nested path", [](Value &j) { j["trackpad"]["mappings"][2]["gesture"]["motion"] = "swirl"; },
         "trackpad.mappings[2].gesture.motion：不是已知的手势动作"},
        {"validation runs", [](Value &j) { j["input"]["speed"] = 5; }, scrollMessage},
    };
    for (const auto &testCase : cases) {
        auto json = defaultJson();
        testCase.edit(json);
        // Stays empty when decoding fails, so the check below runs only on a document that was
        // really read.
        std::optional<D> document;
        EXPECT_EQ(failureOf([&] { document = decodeJson(json); }), testCase.expected) << testCase.name;
        if (testCase.check && document) {
            EXPECT_TRUE(testCase.check(*document)) << testCase.name;
        }
    }
}

TEST(ConfigurationDocument, MalformedInputIsRefusedWithoutHarm) {
    // The failing value is the outermost one, so the message has no key path in front, unlike
    // "input.enabled" in the cases above.
    EXPECT_EQ(failureOf([] { ConfigurationDocument::decode("[]"); }), "应为对象");
    // Columns count from 1. The letters n, u and l stand at 7 to 9, and the closing brace at 10 is
    // where the word turns out to be incomplete.
    EXPECT_EQ(failureOf([] { ConfigurationDocument::decode("{\"a\": nul}"); }),
              "JSON 格式无效（第 1 行第 10 列）");
    EXPECT_EQ(failureOf([] { ConfigurationDocument::decode(""); }), "JSON 格式无效（第 1 行第 1 列）");
    // A deep run of brackets under a key nobody reads.
    auto deep = ConfigurationDocument().encoded();
    // Placed right after the opening brace, so the parser meets it first. Four million brackets
    // still fit below the size cap, which leaves the refusal to the parser; one that recursed
    // without a limit would run out of stack here.
    deep.insert(1, "\"junk\": " + std::string(4'000'000, '[') + ",");
    // Just the beginning is compared, since the position at which the parser gives up is not part
    // of the contract.
    EXPECT_EQ(failureOf([&] { ConfigurationDocument::decode(deep); }).rfind("JSON 格式无效", 0), 0u);
}

TEST(ConfigurationDocument, SizeCapIsCheckedOnTheByteCountFirst) {
    const auto bytes = ConfigurationDocument().encoded();
    // Spaces after the last bracket are legal JSON, so the length is the only thing that changes.
    // This text is exactly at the cap and is accepted; one more space is refused.
    const auto padded = bytes + std::string(ConfigurationDocument::sizeCap - bytes.size(), ' ');
    ASSERT_EQ(padded.size(), 5'000'000u);
    EXPECT_EQ(failureOf([&] { ConfigurationDocument::decode(padded); }), "");
    EXPECT_EQ(failureOf([&] { ConfigurationDocument::decode(padded + " "); }), capMessage);
    // This is broken JSON as well as too long. Getting the size message proves that the length is
    // checked before parsing starts.
    EXPECT_EQ(failureOf([] { ConfigurationDocument::decode(std::string(5'000'001, '[')); }), capMessage);
}

TEST(ConfigurationDocument, NeverWritesWhatItCouldNotReadBack) {
    ConfigurationDocument document;
    // The note alone fills the cap, so its quotes and the rest of the document push the text over.
    // Without this check a file could be saved that decode then refuses to load.
    document.mouseGestures.rules[0].note = std::string(ConfigurationDocument::sizeCap, 'x');
    EXPECT_EQ(failureOf([&] { document.encoded(); }), capMessage);
}

TEST(ConfigurationDocument, ValidationOrderAndMessages) {
    // Masked, so the bit takes part only as long as modifierMask admits it.
    const auto control = Shortcut::modifierMask & 0x40000;
    const struct {
        const char *name;
        // Changes the document in memory, which reaches states that decoding would correct or
        // refuse earlier.
        std::function<void(D &)> change;
        std::string expected;
    } cases[] = {
        {"default", [](D &) {}, ""},
        {"speed 0.2", [](D &d) { d.input.speed = 0.2; }, ""},
        {"speed 3", [](D &d) { d.input.speed = 3; }, ""},
        {"speed 0.19", [](D &d) { d.input.speed = 0.19; }, scrollMessage},
        {"speed 3.01", [](D &d) { d.input.speed = 3.01; }, scrollMessage},
        {"speed infinite", [](D &d) { d.input.speed = std::numeric_limits<double>::infinity(); },
         scrollMessage},
        {"smoothing 0", [](D &d) { d.input.smoothing = 0; }, ""},
        {"smoothing 1", [](D &d) { d.input.smoothing = 1; }, ""},
        {"smoothing 1.01", [](D &d) { d.input.smoothing = 1.01; }, scrollMessage},
        {"smoothing NaN", [](D &d) { d.input.smoothing = std::nan(""); }, scrollMessage},
        {"version 4 in memory", [](D &d) { d.schemaVersion = 4; }, versionMessage},
        {"version before speed",
         [](D &d) {
             // Decoding accepts 2 and lifts it to 3, but validation expects that to have happened
             // already. The speed is wrong as well, so the message also shows which check comes
             // first.
             d.schemaVersion = 2;
             d.input.speed = 9;
         },
         versionMessage},
        {"keyboard target key code 128",
         [&](D &d) {
             // Key code 128 is one above the highest accepted, 127, which the last case uses. The
             // source shortcut is valid, so this case proves that targets are checked too.
             d.keyboard.rules.push_back(
                 keyboardRule({40, control | 0x100000, "K"}, Shortcut::stored(128, 0, "?")));
         },
         shortcutMessage},
        {"keyboard source with a stray modifier bit",
         [&](D &d) {
             // Here the target is valid and the source carries a bit that is not an accepted
             // modifier. The message does not say which of the two shortcuts is at fault.
             d.keyboard.rules.push_back(
                 keyboardRule(Shortcut::stored(40, control | 0x800000, "K"), {51, 0, "⌫"}));
         },
         shortcutMessage},
        {"keyboard section's own message wins over key code 128",
         [&](D &d) {
             d.keyboard.rules.push_back(
                 keyboardRule({40, control | 0x100000, "K"}, Shortcut::stored(128, 0, "?")));
             // Appending a vector's own last element is well defined in C++. The copy has the same
             // identity, so the document now holds a duplicate as well as a bad key code.
             d.keyboard.rules.push_back(d.keyboard.rules.back());
         },
         "配置包含重复的应用或规则。"},
        {"trackpad before the shortcut check",
         [&](D &d) {
             d.keyboard.rules.push_back(
                 keyboardRule({40, control | 0x100000, "K"}, Shortcut::stored(128, 0, "?")));
             // The section's own fault is reported although the bad shortcut sits in an earlier
             // section: shortcuts are examined after the sections have passed their own checks.
             d.trackpad.threshold = 1;
         },
         "触控板灵敏度或规则 ID 无效。"},
        {"mouse section before the shortcut check",
         [&](D &d) {
             d.keyboard.rules.push_back(
                 keyboardRule({40, control | 0x100000, "K"}, Shortcut::stored(128, 0, "?")));
             // The same order for the third section, so the shortcut check has to stay behind all
             // three.
             d.mouseGestures.minimumDistance = 5;
         },
         "鼠标手势配置版本或启动距离无效。"},
        {"mouse shortcut with modifiers 0x800000",
         [](D &d) { d.mouseGestures.rules[0].shortcut = Shortcut::stored(4, 0x800000, "H"); },
         shortcutMessage},
        {"mouse shortcut key code 127",
         [](D &d) {
             // The highest key code that is accepted.
             d.mouseGestures.rules[0].shortcut = {127, 0, "?"};
         },
         ""},
    };
    for (const auto &testCase : cases) {
        ConfigurationDocument document;
        testCase.change(document);
        EXPECT_EQ(failureOf([&] { document.validate(); }), testCase.expected) << testCase.name;
        std::string bytes;
        // Encoding must fail with the very text that validation gives, so that a caller sees the
        // same reason whichever it calls first.
        EXPECT_EQ(failureOf([&] { bytes = document.encoded(); }), testCase.expected) << testCase.name;
        // A failure leaves the text empty, because the exception arrives before the assignment. A
        // document that passes must give some bytes.
        EXPECT_EQ(bytes.empty(), !testCase.expected.empty()) << testCase.name;
    }
}

TEST(ConfigurationDocument, TextThatCannotBeWrittenBackIsRefused) {
    ConfigurationDocument document;
    // The byte 0xFF occurs nowhere in valid UTF-8, so this name cannot be put into JSON.
    document.mouseGestures.rules[0].name = "\xff";
    EXPECT_EQ(failureOf([&] { document.encoded(); }), "JSON 不能写入无效的 UTF-8 文本");
}

namespace {

// Random-ish documents for comparing the two writers: every field drawn from values that take
// each path of the token writer (escapes, non-ASCII, the edges of the number forms), with lists and
// the guide empty or not. Not valid documents: the encoder does not check.
class AwkwardDocument {
public:
    // The seed fixes the sequence of draws, so a failing case can be run again. The rule
    // identities come from another source and differ from run to run.
    explicit AwkwardDocument(std::uint64_t seed) : random_(seed) {}

    ConfigurationDocument make(std::size_t items) {
        ConfigurationDocument d;
        d.schema = text();
        d.schemaVersion = integer();
        d._guide.clear();
        // Gives 0, 1, 5 and 5 entries for 0, 1, 40 and 2000 items. Equal random keys overwrite
        // each other, so the guide may end up with fewer.
        for (auto count = items % 7; count > 0; --count)
            d._guide[text()] = text();
        // Filled by position: nine switches followed by two numbers. A field added or moved in the
        // section has to be followed here.
        d.input = {coin(), coin(), coin(), coin(),   coin(),  coin(),
                   coin(), coin(), coin(), number(), number()};
        d.keyboard.version = integer();
        d.keyboard.terminalPresetsVersion = maybe(integer());
        d.keyboard.enabled = coin();
        d.keyboard.apps.clear();
        d.keyboard.rules.clear();
        d.trackpad.mappings.clear();
        d.trackpad.threshold = number();
        d.trackpad.presetVersion = maybe(integer());
        d.mouseGestures.rules.clear();
        d.mouseGestures.minimumDistance = number();
        d.mouseGestures.version = integer();
        d.mouseGestures.showTrail = coin();
        for (std::size_t i = 0; i < items; ++i) {
            // Every fourth item also adds an application to each section, starting with the first:
            // one item gives one, 40 items give ten.
            if (i % 4 == 0) {
                d.keyboard.apps.push_back({text(), text(), text()});
                d.trackpad.apps.push_back({text(), text()});
                d.mouseGestures.apps.push_back({text(), text(), text()});
            }
            MappingRule rule(Base::Uuid::random(), text(), maybe(text()), shortcut(), shortcut(), coin(),
                             maybe(text()));
            rule.action = maybe(pick(Domvel::Action::allCases()));
            rule.resource = maybe(text());
            rule.applicationBundleID = maybe(text());
            rule.hideOnRepeat = maybe(coin());
            rule.trigger = maybe(pick(LunketCore::KeyboardTrigger::allCases()));
            d.keyboard.rules.push_back(std::move(rule));

            // The order in which these arguments are evaluated is left to the compiler, so the
            // same seed can give different fields on another one. The comparison does not mind, as
            // both writers get the same document.
            d.trackpad.mappings.emplace_back(
                Base::Uuid::random(), text(), Trelkit::Gesture{integer(), pick(Trelkit::Motion::allCases())},
                maybe(text()), maybe(text()), maybe(coin()), pick(Domvel::Action::allCases()), coin(),
                random_(), static_cast<std::uint16_t>(random_()), random_(), text(), maybe(text()),
                maybe(coin()));

            Sorvik::MouseGestureRule gesture(text(), pick(Sorvik::MousePattern::allCases()),
                                             pick(Domvel::Action::allCases()));
            gesture.bundleID = text();
            gesture.button = pick(Sorvik::MouseGestureButton::allCases());
            gesture.enabled = coin();
            gesture.modifiers = random_();
            gesture.shortcut = shortcut();
            gesture.resource = text();
            gesture.applicationBundleID = maybe(text());
            gesture.hideOnRepeat = maybe(coin());
            gesture.note = text();
            // Covers a missing stroke, one without points and one with up to three, which the
            // writers have to render differently.
            if (coin()) {
                std::vector<Sorvik::MousePoint> points;
                for (auto count = random_() % 4; count > 0; --count)
                    points.push_back({number(), number()});
                gesture.recordedStroke = Sorvik::MouseStroke(std::move(points));
            }
            d.mouseGestures.rules.push_back(std::move(gesture));
        }
        return d;
    }

private:
    bool coin() { return random_() % 2 == 0; }
    // The value is drawn before the coin is tossed, so a draw is used up even when the result is
    // empty.
    template <typename T> std::optional<T> maybe(T value) {
        return coin() ? std::optional(std::move(value)) : std::nullopt;
    }
    template <typename Cases>
    std::remove_cvref_t<decltype(std::declval<Cases>()[0])> pick(const Cases &cases) {
        return cases[random_() % std::size(cases)];
    }

    std::string text() {
        // Each piece is valid UTF-8 by itself and is added whole, so the joined text is valid too.
        // A cut character would make the writer fail instead of testing its escapes.
        static constexpr std::string_view pieces[] = {
            "a",    "abcdefg", "com.example.app", "规则", "é", "😀", "\"", "\\", "/", "\x01", "\x1f",
            "\x7f", "\n\t"};
        std::string result;
        // Up to five pieces; zero gives the empty text, which has to be written as an empty string
        // and not dropped.
        for (auto count = random_() % 6; count > 0; --count)
            result += pieces[random_() % std::size(pieces)];
        return result;
    }
    std::int64_t integer() {
        // Includes 2 to the power of 32, which no longer fits 32 bits, and both ends of the 64-bit
        // range, where negating the smallest value would overflow.
        static constexpr std::int64_t values[] = {0, -1, 3, 4'294'967'296, INT64_MIN, INT64_MAX};
        return pick(values);
    }
    double number() {
        // All are finite, since JSON has no form for infinity or NaN. Some do not survive as
        // typed: 9007199254740993 becomes the even number just below it, and 18446744073709551615
        // rounds up to 2 to the power of 64, beyond every 64-bit integer.
        static constexpr double values[] = {0.0,
                                            -0.0,
                                            0.13,
                                            -2.5,
                                            1.0 / 3,
                                            1e-7,
                                            5e-324,
                                            1e300,
                                            -1e300,
                                            9007199254740993.0,
                                            18446744073709551615.0,
                                            -9223372036854775808.0};
        return pick(values);
    }
    LunketCore::Shortcut shortcut() {
        // Takes the full range of both numbers, far outside what validation accepts, so numbers of
        // many lengths reach the writer.
        return LunketCore::Shortcut::stored(static_cast<std::uint16_t>(random_()), random_(), text());
    }

    std::mt19937_64 random_;
};

} // namespace

// Large documents whose every field is drawn at random: the streamed bytes are those of the JSON
// value, whatever the mix of texts, numbers and empty lists.
TEST(ConfigurationDocument, StreamedBytesAreThoseOfTheValueForAnyContent) {
    const struct {
        std::uint64_t seed;
        std::size_t items;
    } cases[] = {{1, 0}, {2, 1}, {3, 40}, {4, 2000}};
    for (const auto &[seed, items] : cases) {
        const auto document = AwkwardDocument(seed).make(items);
        // The encoder is called directly, because encoded() would refuse such a document. The
        // general writer supplies the expected bytes, so escapes and number forms are not spelled
        // out again here.
        EXPECT_EQ(Quenlar::ConfigurationDocumentEncoder::encode(document),
                  Base::Json::write(document.toJson()))
            << "seed " << seed << ", " << items << " items";
    }
}

// The bytes are written straight from the sections; they must stay those of the JSON value the
// sections describe, for every field present or absent and every text that needs escaping.
TEST(ConfigurationDocument, StreamedBytesAreThoseOfTheValue) {
    // Mixes characters that JSON must escape, with a short form or by number, and others that need
    // no escape, in one text.
    const std::string awkward = "引号\"\\/\n\t\x01 é";
    const std::pair<const char *, std::function<void(D &)>> edits[] = {
        {"default", [](D &) {}},
        {"every optional of a keyboard rule",
         [&](D &d) {
             auto rule = keyboardRule(Shortcut(13, 0x40000, awkward), Shortcut(51, 0x180000, ""));
             rule.bundleID = "com.example.a";
             rule.note = awkward;
             rule.action = Domvel::Action::openResource;
             rule.resource = "https://example.com/a";
             rule.applicationBundleID = "com.example.b";
             // Set to false on purpose: an optional that holds false has to be written, and a test
             // for truth instead of presence would lose it.
             rule.hideOnRepeat = false;
             rule.trigger = LunketCore::KeyboardTrigger::doublePress;
             d.keyboard.rules.push_back(rule);
             d.keyboard.apps.push_back({"com.example.a", awkward, "/Applications/A.app"});
         }},
        {"no optional anywhere",
         [](D &d) {
             d.keyboard.terminalPresetsVersion.reset();
             d.keyboard.rules = {keyboardRule(Shortcut(), Shortcut())};
             d.trackpad.presetVersion.reset();
             d.trackpad.mappings = {Trelkit::Mapping("*", {3, Trelkit::Motion::tap}, Domvel::Action::back)};
             // Keeps the first preset, so that one rule without optionals is still written; an
             // empty list would prove nothing about its fields.
             d.mouseGestures.rules.erase(d.mouseGestures.rules.begin() + 1, d.mouseGestures.rules.end());
             d.mouseGestures.rules[0].recordedStroke.reset();
             d.mouseGestures.rules[0].applicationBundleID.reset();
             d.mouseGestures.rules[0].hideOnRepeat.reset();
         }},
        {"every optional of a trackpad mapping and a gesture",
         [&](D &d) {
             Trelkit::Mapping mapping("com.example.a", {5, Trelkit::Motion::left},
                                      Domvel::Action::openApplication);
             mapping.resource = awkward;
             mapping.applicationBundleID = "com.example.b";
             mapping.hideOnRepeat = true;
             mapping.note = awkward;
             mapping.showCursor = false;
             mapping.keyCode = 127;
             mapping.keyModifiers = 0x100000;
             mapping.keyLabel = "⇧⌘]";
             d.trackpad.mappings.push_back(mapping);
             d.trackpad.apps.push_back({"com.example.a", awkward});
             d.trackpad.threshold = 0.07;
             auto &rule = d.mouseGestures.rules[0];
             rule.recordedStroke =
                 Sorvik::MouseStroke({{0.1, 1.0 / 3}, {-2.5, 1e-7}, {400, 0.30000000000000004}});
             rule.applicationBundleID = "com.example.c";
             rule.hideOnRepeat = true;
             rule.button = Sorvik::MouseGestureButton::middle;
             rule.note = awkward;
             d.mouseGestures.apps.push_back({"com.example.c", "C", awkward});
             d.mouseGestures.minimumDistance = 28.5;
         }},
        {"guide keys of every kind and the input switches",
         [&](D &d) {
             // Guide keys are ordered by unsigned bytes: the capital Z comes before "_" and the
             // small letters, and "é", which starts with 0xC3, comes after all ASCII keys.
             // Comparing signed bytes would put it first.
             d._guide["Zeta"] = awkward;
             d._guide["é"] = "";
             d._guide["a/b"] = "c";
             d.schema = "../schemas/mine.json";
             d.input.speed = 2.75;
             d.input.smoothing = 0;
             d.input.appSwitcherEnabled = true;
             d.input.reverseVertical = true;
         }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        // A new default document for each edit, so that the cases do not build on one another.
        ConfigurationDocument document;
        edit(document);
        EXPECT_EQ(Quenlar::ConfigurationDocumentEncoder::encode(document),
                  Base::Json::write(document.toJson()));
    }
    // A file with an empty input section and empty lists is accepted. Its document goes through
    // encoded(), so the public way of writing is held against the general writer as well.
    const auto decoded = ConfigurationDocument::decode(
        R"({"schemaVersion":1,"input":{},"keyboard":{"version":1,"enabled":false,
        "rules":[],"apps":[]},"trackpad":{"mappings":[],"apps":[],"enabled":true,"threshold":0.2},
        "mouseGestures":{"version":1,"enabled":true,"showTrail":false,"minimumDistance":40,"apps":[],"rules":[]}})");
    EXPECT_EQ(decoded.encoded(), Base::Json::write(decoded.toJson()));
}
