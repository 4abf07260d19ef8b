#include "Support/WaitFor.h"
#include "TestSession.h"

#include "SimDesktop/Protocol/Pasteboard.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Every application hears each change's count; a read with the count a process knows leaves the
// text out, one with an older count carries it; a copy over the limit, sent or only named, empties
// the pasteboard.
TEST(Pasteboard, EveryWriteIsCountedAndToldAndAReadCarriesTheTextOnlyWhenItChanged) {
    TestSession s;
    auto copier = s.client(SimDesktop::Role::App, "com.test.copier");
    auto paster = s.client(SimDesktop::Role::App, "com.test.paster");
    std::mutex mutex;
    std::vector<std::uint64_t> told;
    paster->setNoticeHandler([&](const std::string &name, const Json &body) {
        if (name == SimDesktop::PasteboardChanged) {
            std::lock_guard lock(mutex);
            told.push_back(body.at("changeCount").get<std::uint64_t>());
        }
    });
    const auto toldLast = [&]() -> std::optional<std::uint64_t> {
        std::lock_guard lock(mutex);
        return told.empty() ? std::nullopt : std::optional(told.back());
    };

    std::optional<std::uint64_t> written;
    std::atomic<bool> answered = false;
    EXPECT_TRUE(copier->writePasteboard("剪贴", [&](std::optional<std::uint64_t> count) {
        written = count;
        answered = true;
    }));
    ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(waitFor([&] { return toldLast() == written; }));

    const auto fresh = paster->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(fresh.changeCount, *written);
    EXPECT_EQ(fresh.text, "剪贴");
    EXPECT_EQ(paster->readPasteboard(*written, 2s).text, std::nullopt) << "the paster knows it already";
    EXPECT_EQ(paster->readPasteboard(*written - 1, 2s).text, "剪贴");

    const auto tool = s.run({"pasteboard", "write", "工具"})["changeCount"].get<std::uint64_t>();
    EXPECT_EQ(tool, *written + 1);
    EXPECT_TRUE(waitFor([&] { return toldLast() == tool; }));
    EXPECT_EQ(copier->readPasteboard(*written, 2s).text, "工具");

    // A copy over the limit names its size instead of sending it, and the text before it is gone.
    answered = false;
    EXPECT_FALSE(copier->writePasteboard(std::string(SimDesktop::MaxPasteboardBytes + 1, 'x'),
                                         [&](std::optional<std::uint64_t>) { answered = true; }));
    ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    const auto emptied = paster->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(emptied.changeCount, tool + 1);
    EXPECT_EQ(emptied.text, std::nullopt);
    EXPECT_EQ(s.run({"pasteboard"}), Json({{"changeCount", tool + 1}}));
}

namespace {

// `characters` code points of 1, 3 and 4 bytes in turn, so the parts' ends fall inside characters.
std::string mixedText(std::size_t characters, const std::string &first) {
    const std::string pattern[] = {first, "甲", "😀"};
    std::string text;
    for (std::size_t i = 0; i < characters; ++i)
        text += pattern[i % 3];
    return text;
}

// A write waited for; its change count.
std::optional<std::uint64_t> written(SimDesktop::PasteboardClient &client, const std::string &text) {
    std::promise<std::optional<std::uint64_t>> answer;
    EXPECT_TRUE(
        client.writePasteboard(text, [&](std::optional<std::uint64_t> count) { answer.set_value(count); }));
    return answer.get_future().get();
}

} // namespace

// A part ends between two characters, so each is whole UTF-8 on its own.
TEST(Pasteboard, APartEndsBetweenCharacters) {
    constexpr std::size_t part = SimDesktop::PasteboardPartBytes;
    struct Case {
        std::string text;
        std::size_t offset, end;
    };
    const Case cases[] = {
        {"短", 0, 3},                                     // all of a short text
        {std::string(part, 'a') + "😀", 0, part},          // a character just after the part
        {std::string(part - 2, 'a') + "😀b", 0, part - 2}, // one across the part's end
        {std::string(part + 4, 'a') + "甲", 5, part + 4}, // the same from an offset
        {std::string(part + 10, '\x80'), 0, part},        // not UTF-8: where it falls
    };
    for (const Case &c : cases)
        EXPECT_EQ(SimDesktop::pasteboardPartEnd(c.text, c.offset), c.end)
            << c.text.size() << " bytes from " << c.offset;
}

// A text many frames long goes up and comes back whole, both ways, and counts as one change.
TEST(Pasteboard, ATextOfAnyLengthTravelsWholeInPartsAndCountsOnce) {
    TestSession s;
    auto one = s.client(SimDesktop::Role::App, "com.test.one");
    auto other = s.client(SimDesktop::Role::App, "com.test.other");
    const auto before = other->readPasteboard(std::nullopt, 2s).changeCount;

    const std::string there = mixedText(3'000'000, "a");
    ASSERT_GT(there.size(), 4 * SimDesktop::PasteboardPartBytes);
    const auto count = written(*one, there);
    ASSERT_EQ(count, before + 1) << "one change for the whole copy";
    const auto read = other->readPasteboard(std::nullopt, 5s);
    EXPECT_EQ(read.changeCount, *count);
    EXPECT_TRUE(read.text == there) << (read.text ? read.text->size() : 0) << " bytes of " << there.size();
    EXPECT_EQ(other->readPasteboard(*count, 2s).text, std::nullopt);

    const std::string back = mixedText(3'000'000, "b");
    const auto backCount = written(*other, back);
    ASSERT_EQ(backCount, *count + 1);
    const auto readBack = one->readPasteboard(*count, 5s);
    EXPECT_EQ(readBack.changeCount, *backCount);
    EXPECT_TRUE(readBack.text == back);
}

// A copy in parts changes nothing until it is whole: a reader meanwhile gets the text before it;
// the parts of a copy whose process went are dropped; the unfinished copies of all processes hold
// a bounded amount, and a copy past it, one over the limit or a stray part is refused clearly; a
// refused copy leaves the pasteboard empty.
TEST(Pasteboard, UnfinishedCopiesAreNeverReadAndAreBounded) {
    TestSession s;
    const auto before = s.run({"pasteboard", "write", "之前"})["changeCount"].get<std::uint64_t>();
    auto reader = s.client(SimDesktop::Role::App, "com.test.reader");
    const auto begin = [](SimDesktop::Client &c, std::size_t size) {
        return c.request(SimDesktop::Op::PasteboardWrite, {{"size", size}, {"part", "x"}});
    };
    const auto refusal = [](const std::function<void()> &ask) -> std::string {
        try {
            ask();
        } catch (const SimDesktop::ClientError &e) {
            return e.what();
        }
        return "not refused";
    };

    auto dying = s.client(SimDesktop::Role::App, "com.test.dying");
    EXPECT_EQ(begin(*dying, SimDesktop::MaxPasteboardBytes), Json({{"received", 1}}));
    auto holding = s.client(SimDesktop::Role::App, "com.test.holding");
    EXPECT_EQ(begin(*holding, SimDesktop::MaxPasteboardBytes), Json({{"received", 1}}));
    const auto unread = reader->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(unread.changeCount, before);
    EXPECT_EQ(unread.text, "之前");

    auto late = s.client(SimDesktop::Role::App, "com.test.late");
    EXPECT_NE(refusal([&] { begin(*late, 10); }).find("unfinished copies"), std::string::npos);
    // The refused copy was the person's latest: nothing older stays to be pasted in its place.
    const auto emptied = reader->readPasteboard(std::nullopt, 2s);
    EXPECT_EQ(emptied.changeCount, before + 1);
    EXPECT_EQ(emptied.text, std::nullopt);
    dying.reset(); // its half copy goes with its connection
    // Each copy refused until the desktop has let it go empties the pasteboard once more.
    ASSERT_TRUE(waitFor([&] {
        try {
            return begin(*late, 2)["received"] == 1;
        } catch (const SimDesktop::ClientError &) {
            return false;
        }
    }));
    const auto begun = s.run({"pasteboard"})["changeCount"].get<std::uint64_t>();
    EXPECT_EQ(late->request(SimDesktop::Op::PasteboardWrite, {{"part", "y"}}),
              Json({{"changeCount", begun + 1}}));
    EXPECT_EQ(reader->readPasteboard(begun, 2s).text, "xy");

    EXPECT_NE(refusal([&] {
                  late->request(SimDesktop::Op::PasteboardWrite, {{"part", "z"}});
              }).find("not begun"),
              std::string::npos);
    begin(*late, 2);
    EXPECT_NE(refusal([&] {
                  late->request(SimDesktop::Op::PasteboardWrite, {{"part", "zz"}});
              }).find("beyond"),
              std::string::npos);
    EXPECT_NE(refusal([&] {
                  begin(*late, SimDesktop::MaxPasteboardBytes + 1);
              }).find("over the pasteboard's limit"),
              std::string::npos);
    EXPECT_EQ(s.run({"pasteboard"}), Json({{"changeCount", begun + 2}}))
        << "a copy over the limit empties it";
}

// A part is asked for with the count of the text it belongs to: once another copy came, the answer
// is the newer text from its start, so a reader never joins two texts.
TEST(Pasteboard, APartOfAnOlderTextIsAnsweredWithTheNewerOneFromItsStart) {
    TestSession s;
    auto writer = s.client(SimDesktop::Role::App, "com.test.writer");
    auto reader = s.client(SimDesktop::Role::App, "com.test.reader");
    const auto older = written(*writer, std::string(2 * SimDesktop::PasteboardPartBytes, 'o'));
    ASSERT_TRUE(older);
    const Json first = reader->request(SimDesktop::Op::PasteboardRead, Json::object());
    ASSERT_EQ(first["text"].get<std::string>().size(), SimDesktop::PasteboardPartBytes);
    EXPECT_EQ(first["size"], 2 * SimDesktop::PasteboardPartBytes);
    const auto newer = written(*writer, "新的");
    const Json next = reader->request(SimDesktop::Op::PasteboardRead,
                                      {{"changeCount", *older}, {"offset", SimDesktop::PasteboardPartBytes}});
    EXPECT_EQ(next, Json({{"changeCount", *newer}, {"offset", 0}, {"size", 6}, {"text", "新的"}}));
}
