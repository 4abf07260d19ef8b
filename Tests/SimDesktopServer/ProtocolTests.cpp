/*
 * Checks the value types and codecs of the desktop protocol by calling them directly, with no
 * server started. The codec tests write a value through a Writer and read it back, which holds
 * encoder and decoder to one layout; others feed the decoders damaged or oversized bytes and
 * accept ProtocolError as the one way to fail. The answer tests build on the frame limit: a value
 * that does not fit is refused, while a long text read alone is handed out in parts. Property
 * lists and the check on child processes stand apart and share no state with the rest.
 */
#include "SimDesktop/Protocol/AXAnswerSize.h"
#include "SimDesktop/Protocol/AXTextParts.h"
#include "SimDesktop/Protocol/Bundle.h"
#include "SimDesktop/Protocol/ChildProcess.h"
#include "SimDesktop/Protocol/EventCodec.h"
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace SimDesktop;

TEST(EventValue, KeyboardEventsCarryDefaultFlagsAndTheSourceData) {
    constexpr std::int64_t sourceData = 0x54415652'4B42; // 48 bits, as a poster's marker
    Event e = Event::keyboard(12, true, sourceData);
    EXPECT_EQ(e.type, EventType::KeyDown);
    EXPECT_EQ(e.flags, 0x100u);
    EXPECT_EQ(e.integerField(EventField::KeyboardKeycode), 12);
    EXPECT_EQ(e.integerField(EventField::KeyboardAutorepeat), 0);
    EXPECT_EQ(e.integerField(EventField::SourceUserData), sourceData);
    EXPECT_GT(e.timestamp, 0u);
    EXPECT_EQ(Event::keyboard(12, false).type, EventType::KeyUp);
}

// A line delta gives ten points per line and a fixed value equal to the delta. A pixel delta gives
// points equal to itself and a fixed value of a tenth: 25 pixels are 2.5 fixed. Whole lines drop
// the fraction, so 2.5 becomes 2, but a nonzero movement never becomes zero lines: -4 pixels are
// -0.4 fixed and still -1 line.
TEST(EventValue, ScrollFieldsDeriveFromLinesAndPixels) {
    struct Case {
        ScrollUnit unit;
        int delta;
        std::int64_t lines, points, continuous;
        double fixed;
    };
    const Case cases[] = {
        {ScrollUnit::Line, 3, 3, 30, 0, 3.0},   {ScrollUnit::Line, -2, -2, -20, 0, -2.0},
        {ScrollUnit::Pixel, 25, 2, 25, 1, 2.5}, {ScrollUnit::Pixel, -4, -1, -4, 1, -0.4},
        {ScrollUnit::Pixel, 0, 0, 0, 1, 0.0},   {ScrollUnit::Pixel, 1, 1, 1, 1, 0.1},
    };
    for (const Case &c : cases) {
        // Both axes get the same delta, so one table row can be checked against the fields of
        // either axis.
        Event e = Event::scroll(c.unit, c.delta, c.delta);
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(e.type, EventType::ScrollWheel);
        for (std::uint32_t axis = 0; axis < 2; ++axis) {
            // The two axes use neighbouring field numbers: 11 and 12 hold lines, 96 and 97 points,
            // 93 and 94 the fixed value, which is read as a double.
            EXPECT_EQ(e.integerField(11 + axis), c.lines);
            EXPECT_EQ(e.integerField(96 + axis), c.points);
            EXPECT_DOUBLE_EQ(e.doubleField(93 + axis), c.fixed);
        }
        EXPECT_EQ(e.integerField(EventField::ScrollIsContinuous), c.continuous);
    }
}

TEST(EventValue, MediaKeysAndCopiesRoundTripThroughTheWire) {
    Event media = Event::mediaKey(MediaKey::SoundUp, true);
    EXPECT_EQ(media.type, EventType::SystemDefined);
    EXPECT_EQ(media.subtype, 8);
    // The upper 16 bits of data1 hold the key and the lower ones the state, 0xA00 for down and
    // 0xB00 for up. SoundUp is key 0, so 0xA00 stands alone; Mute is key 7, hence the shift below.
    EXPECT_EQ(media.data1, 0xA00);
    EXPECT_EQ(media.data2, -1);
    EXPECT_EQ(media.flags, 0xA00u);
    EXPECT_EQ(Event::mediaKey(MediaKey::Mute, false).data1, (7 << 16) | 0xB00);

    // The axes differ in size and sign, so a codec that swapped them or lost a sign would fail the
    // comparison. The fractional x does the same for a location cut to whole numbers.
    Event scroll = Event::scroll(ScrollUnit::Pixel, 7, -3);
    scroll.location = {12.5, 40};
    for (const Event &e : {media, scroll, Event::keyboard(63, true)}) {
        Writer out;
        EventCodec::encode(out, e);
        Reader in(out.buffer());
        EXPECT_EQ(EventCodec::decode(in), e);
        EXPECT_EQ(Event::fromJson(e.toJson()), e);
    }
    // An Event is a plain value: changing a field or the flags of the copy must leave the original
    // as it was, with its 7 points on the first axis.
    Event copy = scroll;
    copy.setIntegerField(EventField::ScrollPointDeltaAxis1, 99);
    copy.flags = 0;
    EXPECT_EQ(scroll.integerField(EventField::ScrollPointDeltaAxis1), 7);
    EXPECT_NE(copy, scroll);
}

TEST(Frames, MalformedFramesAreRejected) {
    std::string good = encodeValueFrame(Op::Status, 7, nlohmann::json::object());
    EXPECT_EQ(decodeFrame(good).id, 7u);
    std::string wrongLength = good;
    wrongLength[0] = 99;
    std::string wrongMagic = good;
    // Flipping bits with a nonzero mask changes the byte whatever it held, so this frame differs
    // from the good one in its magic alone.
    wrongMagic[12] ^= 0x55;
    for (const std::string &bad :
         {std::string("abc"), wrongLength, wrongMagic, std::string(MaxFrameSize + 1, 'x')})
        EXPECT_THROW(decodeFrame(bad), ProtocolError);
}

TEST(Frames, ValuesRoundTripAndHostileNestingIsRefused) {
    // One member for each kind of value, with text outside ASCII, a binary that carries a subtype,
    // and the largest unsigned 64-bit number, which does not fit a signed one.
    nlohmann::json v = {{"a", 1},
                        {"b", -2},
                        {"c", 1.5},
                        {"d", "文字"},
                        {"e", {true, false, nullptr}},
                        {"f", nlohmann::json::binary({1, 2, 3}, 1)},
                        {"g", std::uint64_t(0xFFFFFFFFFFFFFFFF)}};
    Writer out;
    encodeValue(out, v);
    EXPECT_EQ(decodeValuePayload(out.buffer()), v);

    std::string deep(100000, '\x08'); // arrays of one element, nested far too deep
    // Each group of five bytes is an array tag and a little-endian count of 1, so 100,000 bytes
    // make 20,000 nested arrays. The explicit length keeps the zero bytes, at which a plain C
    // string would end. A decoder that recursed without a depth limit could exhaust the stack
    // here.
    for (std::size_t i = 0; i < deep.size(); i += 5)
        deep.replace(i, 5, std::string("\x08\x01\x00\x00\x00", 5));
    EXPECT_THROW(decodeValuePayload(deep), ProtocolError);
    // The count is 4,294,967,295 and nothing follows it, so a decoder must not set memory aside on
    // the strength of the count alone.
    std::string huge("\x08\xFF\xFF\xFF\xFF", 5); // claims four billion elements
    EXPECT_THROW(decodeValuePayload(huge), ProtocolError);
}

// What decoding a frame costs is bounded by its shape, not only by its count of values: one object
// holds at most 4096 members, and every key counts as a value, each within a frame's size.
TEST(Frames, ObjectsOfManyMembersAreRefused) {
    // Writes the payload by hand, so the counts are exactly those asked for: tag 9, the member
    // count, then for each member a key length, the key and a one-byte value of tag 0. Without
    // distinct keys each key is empty and a member takes 5 bytes.
    const auto object = [](std::uint32_t members, bool distinct) {
        Writer out;
        out.u8(9);
        out.u32(members);
        for (std::uint32_t i = 0; i < members; ++i) {
            const std::string key = distinct ? std::to_string(i) : "";
            out.u32(static_cast<std::uint32_t>(key.size()));
            out.buffer().append(key);
            out.u8(0);
        }
        return out.take();
    };
    // Repeats one encoded item behind tag 8 and a count, which reaches a high total while each
    // object inside stays under its own member limit.
    const auto array = [](const std::string &item, std::uint32_t items) {
        Writer out;
        out.u8(8);
        out.u32(items);
        for (std::uint32_t i = 0; i < items; ++i)
            out.buffer().append(item);
        return out.take();
    };
    struct Case {
        const char *name;
        std::string payload;
        bool refused;
    };
    // The first two cases sit on either side of the 4096 limit. The array cases test the total: 55
    // objects of 3500 members make 192,500 values, or 385,000 with their keys. The accepted case
    // already reaches 210,000 with keys counted, so the refusal of the larger one shows that keys
    // do count.
    const Case cases[] = {
        {"4096 distinct keys", object(4096, true), false},
        {"4097 distinct keys", object(4097, true), true},
        {"a hundred thousand distinct keys", object(100'000, true), true},
        {"keys and values over the count", array(object(3500, false), 55), true},
        {"keys and values within the count", array(object(3500, false), 30), false},
    };
    for (const auto &c : cases) {
        // Keeps the cases honest: a payload over the frame limit could be refused for its size,
        // which would say nothing about its shape.
        ASSERT_LE(c.payload.size(), MaxFrameSize) << c.name;
        if (c.refused)
            EXPECT_THROW(decodeValuePayload(c.payload), ProtocolError) << c.name;
        else
            EXPECT_NO_THROW(decodeValuePayload(c.payload)) << c.name;
    }
}

TEST(Frames, RandomBytesNeverCrashTheDecoders) {
    // A fixed seed, used without a library distribution, gives the same bytes on each run, so a
    // failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(rng() % 200, '\0');
        for (char &c : bytes)
            c = static_cast<char>(rng());
        // Purely random bytes seldom get past the header checks. Odd rounds therefore put a proper
        // header before the random tail, so that the value decoder is reached too.
        if (i % 2 && bytes.size() >= FrameHeaderSize) { // a valid header over a random payload
            std::string frame = encodeFrame(static_cast<Op>(rng() % 130), 1, bytes.substr(FrameHeaderSize));
            bytes = frame;
        }
        // ProtocolError is the expected refusal and is swallowed. An exception of another type
        // leaves the loop and fails the test.
        try {
            Frame f = decodeFrame(bytes);
            decodeValuePayload(f.payload);
        } catch (const ProtocolError &) {
        }
        // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct
        // types, and a braced list in a range-for needs one common type.
        for (auto decode : {+[](std::string_view p) { PostedEvent::decode(p); },
                            +[](std::string_view p) { TapVerdictMessage::decode(p); },
                            +[](std::string_view p) { DeliveredEvent::decode(p); }}) {
            try {
                decode(bytes);
            } catch (const ProtocolError &) {
            }
        }
    }
}

// Whether an answer fits a frame is decided on the counted size, so the count must be the
// written one for every kind of value.
TEST(Frames, TheSizeOfAValueIsCountedAsItIsWritten) {
    // The text case counts bytes, not characters: two characters of 3 bytes and five of 1 make 11.
    // The last case nests objects and an array, so the sizes of containers and keys have to add up
    // as well.
    const nlohmann::json cases[] = {
        nullptr,
        true,
        -3,
        7u,
        0.5,
        "长长 text",
        nlohmann::json::binary({1, 2, 3}, 4),
        nlohmann::json::array({1, "two", nlohmann::json::object()}),
        {{"values", {{{"error", 0}, {"value", {{"string", std::string(1000, 'x')}}}}}}, {"error", -25204}},
    };
    for (const nlohmann::json &value : cases) {
        Writer out;
        encodeValue(out, value);
        EXPECT_EQ(encodedValueSize(value), out.buffer().size()) << value.dump();
    }
}

// A value too large for one answer is refused by itself with −25204, in a several-values answer
// without costing the others, and whatever the answer held its frame stays under the limit.
TEST(AXAnswers, AValueTooLargeForOneFrameIsRefusedOnItsOwn) {
    namespace Wire = WindowWire;
    constexpr int Refused = Wire::AXResult::CannotComplete;
    // The encoded size of the wrapper with an empty string. Each ASCII character adds one byte to
    // it, so a text of Room - around bytes makes a value of exactly Room, the largest one
    // accepted, and one byte more is refused.
    const std::size_t around = encodedValueSize(Wire::stringValue(""));
    auto text = [](std::size_t bytes) { return Wire::stringValue(std::string(bytes, 'a')); };
    const nlohmann::json justUnder = text(AXAnswerSize::Room - around);
    const nlohmann::json justOver = text(AXAnswerSize::Room - around + 1);
    std::string wide;
    // 400,000 characters of 3 bytes are 1,200,000 bytes, so a limit that counted characters would
    // misjudge this text.
    for (int i = 0; i < 400000; ++i)
        wide += "长";
    const nlohmann::json small = Wire::stringValue("备注"), huge = Wire::stringValue(wide);
    auto one = [](const nlohmann::json &value) { return nlohmann::json{{"error", 0}, {"value", value}}; };
    const nlohmann::json refused = {{"error", Refused}};
    // Each of these fits alone, and three fit together at 921,600 bytes of text, but a fourth
    // would make 1,228,800. Values are taken in order, and a refused one costs just its error,
    // which leaves room for the small value behind it.
    const nlohmann::json medium = text(300 * 1024);

    struct Case {
        const char *name;
        nlohmann::json answer, expected;
    };
    const Case cases[] = {
        {"small value", one(small), one(small)},
        {"value just under", one(justUnder), one(justUnder)},
        {"value just over", one(justOver), refused},
        {"400 000 wide characters", one(huge), refused},
        {"an error stays", refused, refused},
        {"one huge value among small ones",
         {{"error", 0}, {"values", {one(small), one(huge), one(Wire::boolValue(true)), refused}}},
         {{"error", 0}, {"values", {one(small), refused, one(Wire::boolValue(true)), refused}}}},
        {"medium values past the frame: the ones that no longer fit, the small after them still",
         {{"error", 0}, {"values", {one(medium), one(medium), one(medium), one(medium), one(small)}}},
         {{"error", 0}, {"values", {one(medium), one(medium), one(medium), refused, one(small)}}}},
        {"written errors", {{"error", 0}, {"values", {0, -25205}}}, {{"error", 0}, {"values", {0, -25205}}}},
    };
    for (const Case &c : cases) {
        nlohmann::json bounded = AXAnswerSize::bounded(c.answer);
        EXPECT_EQ(bounded, c.expected) << c.name;
        // The id is added after the answer was bounded, so Room has to leave space for it under
        // the frame limit.
        bounded["requestId"] = std::uint64_t{1} << 60;
        EXPECT_LE(encodeValueFrame(Op::AXAnswer, 0, bounded).size(), MaxFrameSize) << c.name;
    }
}

// A single read's text too long for one answer is held and answered in parts, each a whole frame of
// whole characters, which add up to the text; the parts after the last, and those of a text a
// newer one pushed out, answer −25204. Anything else is bounded as before.
TEST(AXAnswers, ALongTextIsReadWholeInParts) {
    namespace Wire = WindowWire;
    constexpr int Refused = Wire::AXResult::CannotComplete;
    std::string note;
    // Three steps add 5, 3 and 3 bytes, about 2.5 million in total. With such mixed widths, a cut
    // made at a byte count alone would often fall inside a character.
    for (int i = 0; i < 700'000; ++i)
        note += i % 3 ? "长" : "a😀"; // 1, 3 and 4 bytes
    auto one = [](const nlohmann::json &value) { return nlohmann::json{{"error", 0}, {"value", value}}; };
    AXTextParts parts;

    // Read whole, part by part.
    nlohmann::json first = parts.answer("copy", one(Wire::stringValue(note)));
    ASSERT_TRUE(first.contains("held")) << "held, not refused";
    EXPECT_EQ(first["size"], note.size());
    const nlohmann::json held = first["held"];
    std::string read = first["part"].get<std::string>();
    std::size_t count = 1;
    for (;;) {
        // The offset counts bytes already read, not characters, and the caller keeps it; the held
        // id names the text.
        const nlohmann::json part = parts.part({{"held", held}, {"offset", read.size()}});
        EXPECT_LE(encodeValueFrame(Op::AXAnswer, 0, part).size() + 64, MaxFrameSize);
        // The end is told by an error, not by an empty part: the text is let go with its last
        // part, so the next request finds nothing held.
        if (part["error"] != 0)
            break;
        // An empty part would leave the offset where it is and repeat the same request forever, so
        // the test stops here. The check also makes sure there is a first byte to look at below.
        ASSERT_FALSE(part["part"].get<std::string>().empty());
        // In UTF-8 the bytes inside a character have 10 as their top two bits. The character 长 is
        // E9 95 BF: a part may start at E9, while 95 masked with 0xC0 gives 0x80 and fails.
        ASSERT_NE(static_cast<unsigned char>(part["part"].get<std::string>()[0]) & 0xC0, 0x80)
            << "a part starts on a character";
        read += part["part"].get<std::string>();
        ++count;
    }
    EXPECT_EQ(read, note);
    EXPECT_GE(count, 3u);
    EXPECT_EQ(parts.part({{"held", held}, {"offset", 0}}), (nlohmann::json{{"error", Refused}}))
        << "let go once its last part went";

    // What is not one long text read alone keeps its bound.
    const nlohmann::json small = one(Wire::stringValue("备注"));
    EXPECT_EQ(parts.answer("copy", small), small);
    const nlohmann::json many = {{"error", 0}, {"values", {one(Wire::stringValue(note))}}};
    EXPECT_EQ(parts.answer("copyMany", many),
              (nlohmann::json{{"error", 0}, {"values", {{{"error", Refused}}}}}));
    EXPECT_EQ(parts.answer("copy", one(Wire::stringValue(std::string(AXTextParts::MaxBytes + 1, 'a')))),
              (nlohmann::json{{"error", Refused}}));

    // A caller that stops reading: its text goes once `Kept` newer ones are held.
    const nlohmann::json abandoned = parts.answer("copy", one(Wire::stringValue(note)))["held"];
    for (std::size_t i = 0; i < AXTextParts::Kept; ++i)
        parts.answer("copy", one(Wire::stringValue(note)));
    EXPECT_EQ(parts.part({{"held", abandoned}, {"offset", 1}})["error"], Refused);
}

TEST(PropertyLists, XmlAndOpenStepReadAndXmlRoundTrips) {
    PlistValue v = PlistValue::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>b</key><true/><key>i</key><integer>-3</integer><key>r</key><real>0.5</real>
  <key>s</key><string>a &amp; b &#x8BBF;</string><key>d</key><data>AQID</data>
  <key>t</key><date>2001-01-01T00:01:00Z</date><key>a</key><array><string>x</string><dict/></array>
</dict></plist>)");
    // The values test conversions as well as types: AQID is base64 for the bytes 1, 2, 3, the date
    // is one minute after the 2001 epoch and so 60, and the string has a named and a numeric
    // entity.
    EXPECT_EQ(*v.find("b")->get<bool>(), true);
    EXPECT_EQ(*v.find("i")->get<std::int64_t>(), -3);
    EXPECT_EQ(*v.find("r")->get<double>(), 0.5);
    EXPECT_EQ(*v.string("s"), "a & b 访");
    EXPECT_EQ(*v.find("d")->get<PlistValue::Data>(), (PlistValue::Data{1, 2, 3}));
    EXPECT_EQ(v.find("t")->get<PlistValue::Date>()->secondsSince2001, 60);
    EXPECT_EQ(PlistValue::parse(v.toXml()), v);
    EXPECT_EQ(PlistValue::fromJson(v.toJson()), v);

    PlistValue o =
        PlistValue::parse("{ CFBundleIdentifier = com.example.x; Names = (a, \"b c\"); Raw = <0aff>; }");
    EXPECT_EQ(*o.string("CFBundleIdentifier"), "com.example.x");
    EXPECT_EQ(o.find("Names")->get<PlistValue::Array>()->size(), 2u);
    EXPECT_EQ(*o.find("Raw")->get<PlistValue::Data>(), (PlistValue::Data{0x0A, 0xFF}));
    // Pairs without outer braces, as in a strings file, are read as a dictionary too.
    EXPECT_EQ(*PlistValue::parse("\"CFBundleDisplayName\" = \"访达\";").string("CFBundleDisplayName"),
              "访达");

    // In turn: a binary list, a key without a value, a number with a letter after it, a dictionary
    // that is not closed, and a string without its end tag.
    for (const char *bad :
         {"bplist00\x01", "<plist><dict><key>a</key></dict></plist>", "<plist><integer>1x</integer></plist>",
          "{ a = b", "<plist><string>unterminated</plist>"})
        EXPECT_THROW(PlistValue::parse(bad), std::invalid_argument) << bad;
}

// Only a child of ours that still runs may be signalled: not a process group (0, -1), not another
// process's child, and not an ended child, collected or not, whose number can go to a new process.
TEST(ChildRuns, OnlyOurChildWhileItRuns) {
    for (const pid_t other : {0, -1, ::getppid()})
        EXPECT_FALSE(SimDesktop::childRuns(other)) << other;
    // The pipe holds the child in its read until the parent closes the write end, so the check
    // while it runs does not depend on timing.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child first closes its own copy of the write end, or its read would never see the end of
    // the pipe. It leaves through _exit so that exit handlers and buffered output inherited from
    // the test program do not run twice.
    if (child == 0) {
        ::close(gate[1]);
        char byte;
        ::_exit(static_cast<int>(::read(gate[0], &byte, 1)));
    }
    ::close(gate[0]);
    EXPECT_TRUE(SimDesktop::childRuns(child));
    ::close(gate[1]); // the child reads the end and exits
    siginfo_t ended{};
    // WNOWAIT waits for the end without collecting the child, which leaves it a zombie. Its number
    // is still taken at this point, yet it must already count as not running.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(SimDesktop::childRuns(child)) << "ended, not yet collected";
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(SimDesktop::childRuns(child)) << "collected";
}
