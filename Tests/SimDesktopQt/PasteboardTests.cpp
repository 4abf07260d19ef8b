// The session's one pasteboard between Qt programs on the simdesktop platform, the control tool
// and the limit of what it holds.
#include "QtPluginSession.h"

#include "Support/FrozenProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Pasteboard.h"

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr const char *command = "55";

// The pasteboard as the control tool reads it: its text, empty when there is none.
std::string textOf(const nlohmann::json &pasteboard) {
    return pasteboard.value("text", std::string());
}

} // namespace

class QtPasteboard : public QtPlugin {
protected:
    // A program with one window whose field holds `text`, focused.
    struct Program {
        TestSupport::SessionProcess *process;
        Json window;
    };
    Program launchWith(const std::string &text, int x) {
        auto &p = launch();
        const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(x, 120, 300, 200)}});
        EXPECT_TRUE(waitForState(p, [&](const Json &s) { return s["focusWindow"] == w["winId"]; }));
        ask(p, {{"cmd", "edit"}, {"id", w["id"]}, {"text", text}, {"cursor", 0}});
        return {&p, w};
    }
    // ⌘ and a letter's key, as a person types them.
    void commandKey(const std::string &code) {
        key({"down", command});
        key({"press", code});
        key({"up", command});
    }
    static std::string fieldOf(TestSupport::SessionProcess &p) {
        return state(p)["windows"][0]["text"].get<std::string>();
    }
    static bool fieldShows(TestSupport::SessionProcess &p, const std::string &text) {
        return waitForState(p, [&](const Json &s) { return s["windows"][0]["text"] == text; });
    }
    void bringForward(TestSupport::SessionProcess &p) {
        control({"activate", std::to_string(p.pid())});
        ASSERT_TRUE(waitFor([&] { return control({"front"})["pid"] == p.pid(); }));
    }
};

// A copy in one program is what ⌘V pastes in another, and what another process puts on the
// pasteboard is what ⌘V pastes next; the change count tells each write from the one before.
TEST_F(QtPasteboard, ACopyInOneProcessIsWhatAPasteInAnyOtherGets) {
    Program source = launchWith("从甲复制", 100);
    commandKey("0"); // ⌘A
    commandKey("8"); // ⌘C
    ASSERT_TRUE(waitFor([&] { return textOf(control({"pasteboard"})) == "从甲复制"; }))
        << control({"pasteboard"}).dump();
    const auto copied = control({"pasteboard"})["changeCount"].get<std::uint64_t>();

    Program target = launchWith("", 500);
    bringForward(*target.process);
    commandKey("9"); // ⌘V
    EXPECT_TRUE(fieldShows(*target.process, "从甲复制")) << fieldOf(*target.process);

    const auto written = control({"pasteboard", "write", "工具写入的"})["changeCount"].get<std::uint64_t>();
    EXPECT_GT(written, copied);
    bringForward(*source.process);
    ask(*source.process, {{"cmd", "edit"}, {"id", source.window["id"]}, {"text", ""}, {"cursor", 0}});
    commandKey("9");
    EXPECT_TRUE(fieldShows(*source.process, "工具写入的")) << fieldOf(*source.process);

    // The program's own copy again once it copies, and nothing once the pasteboard is cleared.
    ask(*source.process, {{"cmd", "copy"}, {"text", "再复制"}});
    EXPECT_EQ(ask(*source.process, {{"cmd", "paste"}})["text"], "再复制");
    EXPECT_TRUE(waitFor([&] { return textOf(control({"pasteboard"})) == "再复制"; }));
    control({"pasteboard", "clear"});
    EXPECT_EQ(ask(*source.process, {{"cmd", "paste"}})["text"], "") << source.process->standardError();
    EXPECT_EQ(ask(*target.process, {{"cmd", "paste"}})["text"], "") << target.process->standardError();
}

// A copy many frames long pastes whole in another process of the session (the control tool, which
// reads it in parts as any program does) and in another program, and a text of that length put on
// the pasteboard by another process pastes whole here.
TEST_F(QtPasteboard, ACopyOfAnyLengthPastesWholeInAnotherProcessAndBack) {
    Program source = launchWith("", 100);
    Program other = launchWith("", 500);
    const auto text = [](const std::string &first) {
        const std::string pattern[] = {first, "甲", "😀"};
        std::string all;
        for (std::size_t i = 0; i < 3'000'000; ++i)
            all += pattern[i % 3];
        return all;
    };
    const std::map<std::string, std::string> inTheSession = {{"SIMDESK_SOCKET", server().socketPath()}};
    // A command carrying megabytes each way takes as long as a busy machine makes it.
    const auto askLong = [](TestSupport::SessionProcess &p, const Json &command) {
        return Json::parse(p.ask(command.dump(), TestSupport::programTimeout));
    };

    const std::string copied = text("a");
    EXPECT_TRUE(askLong(*source.process, {{"cmd", "copy"}, {"text", copied}, {"thenPaste", true}})["text"] ==
                copied)
        << "the copy on its way is what a paste here gets";
    ASSERT_TRUE(waitFor(
        [&] {
            return !askLong(*other.process, {{"cmd", "paste"}})["text"].get<std::string>().empty();
        },
        TestSupport::programTimeout));
    EXPECT_TRUE(askLong(*other.process, {{"cmd", "paste"}})["text"] == copied);
    const auto tool = TestSupport::runTool(SIMDESK_TOOL, {"pasteboard"}, inTheSession);
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_TRUE(Json::parse(tool.out)["text"] == copied);

    const std::string back = text("b");
    const auto file = root() / "back.txt";
    TestSupport::writeFile(file, back);
    const auto wrote =
        TestSupport::runTool(SIMDESK_TOOL, {"pasteboard", "write", "--file", file.string()}, inTheSession);
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    EXPECT_TRUE(askLong(*source.process, {{"cmd", "paste"}})["text"] == back);
}

// A refused copy empties the pasteboard instead of leaving the text before it there, in every
// process, and the session's log says why: a copy over the limit, and one the desktop cannot take
// while other processes hold the most it keeps of unfinished copies.
TEST_F(QtPasteboard, ARefusedCopyEmptiesThePasteboardVisibly) {
    struct Case {
        std::size_t bytes;
        int othersHolding; // processes each holding an unfinished copy of the most a text may be
        std::string said;
    };
    const Case cases[] = {
        {SimDesktop::MaxPasteboardBytes + 1, 0,
         std::to_string(SimDesktop::MaxPasteboardBytes + 1) + " bytes"},
        {1'500'000, 2, "unfinished copies"},
    };
    Program source = launchWith("", 100);
    Program other = launchWith("", 500);
    for (const Case &c : cases) {
        std::vector<std::unique_ptr<SimDesktop::Client>> holding;
        for (int i = 0; i < c.othersHolding; ++i) {
            holding.push_back(
                session().client(SimDesktop::Role::App, "com.test.holding" + std::to_string(i)));
            holding.back()->request(SimDesktop::Op::PasteboardWrite,
                                    {{"size", SimDesktop::MaxPasteboardBytes}, {"part", "x"}});
        }
        const auto before = control({"pasteboard", "write", "OLD"})["changeCount"].get<std::uint64_t>();
        // Making 64 MiB of text takes the fixture seconds on a busy machine.
        source.process->ask(Json({{"cmd", "copy"}, {"bytes", c.bytes}}).dump(), TestSupport::programTimeout);
        ASSERT_TRUE(waitFor([&] {
            return control({"pasteboard"})["changeCount"].get<std::uint64_t>() > before;
        })) << c.said;
        EXPECT_FALSE(control({"pasteboard"}).contains("text")) << c.said;
        EXPECT_EQ(ask(*source.process, {{"cmd", "paste"}})["text"], "") << c.said;
        EXPECT_EQ(ask(*other.process, {{"cmd", "paste"}})["text"], "") << c.said;
        const auto said = control({"log", "tail", "--category", "pasteboard", "-n", "1"}).dump();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// Another process's text is pasted as it was written, a leading U+FEFF (a character of the text,
// not a byte-order mark) included.
TEST_F(QtPasteboard, AnotherProcesssTextPastesWithALeadingZeroWidthNoBreakSpace) {
    Program target = launchWith("", 100);
    control({"pasteboard", "write", "\ufeff开头的备注"});
    EXPECT_EQ(ask(*target.process, {{"cmd", "paste"}})["text"], "\ufeff开头的备注");
}

// On a desktop that does not answer, a paste gives up after its short deadline with what it last
// knew, so the main thread is never held long enough to switch a tap off.
TEST_F(QtPasteboard, APasteGivesUpSoonOnADesktopThatDoesNotAnswer) {
    Program target = launchWith("", 100);
    control({"pasteboard", "write", "已知的"});
    ASSERT_EQ(ask(*target.process, {{"cmd", "paste"}})["text"], "已知的");
    Json answer;
    {
        TestSupport::FrozenProcess held(server().pid());
        answer = Json::parse(target.process->ask(Json{{"cmd", "paste"}}.dump(), TestSupport::programTimeout));
    }
    EXPECT_EQ(answer["text"], "已知的");
    // Ten times the deadline: room for a loaded machine, and none for a wait of seconds.
    EXPECT_LT(answer["milliseconds"].get<int>(), 3000);
    EXPECT_TRUE(waitFor([&] {
        return target.process->standardError().find("the pasteboard was not read") != std::string::npos;
    }));
}
