// The session's one pasteboard between Qt programs on the simdesktop platform, the control tool
// and the limit of what it holds.
#include "QtPluginSession.h"

#include "SimDesktop/Protocol/Pasteboard.h"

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
    EXPECT_EQ(ask(*source.process, {{"cmd", "paste"}})["text"], "");
    EXPECT_EQ(ask(*target.process, {{"cmd", "paste"}})["text"], "");
}

// The pasteboard holds a text of exactly its limit; a longer copy (also one too long for a frame)
// empties it instead of leaving the text before it there, in every process, and says so.
TEST_F(QtPasteboard, ACopyOverTheLimitEmptiesThePasteboardVisibly) {
    Program source = launchWith("", 100);
    Program other = launchWith("", 500);
    struct Case {
        std::size_t bytes;
        bool held;
    };
    for (const Case c :
         {Case{SimDesktop::MaxPasteboardBytes, true}, Case{SimDesktop::MaxPasteboardBytes + 1, false},
          Case{SimDesktop::MaxFrameSize + 1, false}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        const auto before =
            control({"pasteboard", "write", "之前的文字"})["changeCount"].get<std::uint64_t>();
        ask(*source.process, {{"cmd", "copy"}, {"bytes", c.bytes}});
        ASSERT_TRUE(
            waitFor([&] { return control({"pasteboard"})["changeCount"].get<std::uint64_t>() > before; }));
        const std::string expected = c.held ? std::string(c.bytes, 'x') : std::string();
        EXPECT_TRUE(textOf(control({"pasteboard"})) == expected);
        EXPECT_TRUE(ask(*source.process, {{"cmd", "paste"}})["text"] == expected);
        EXPECT_TRUE(ask(*other.process, {{"cmd", "paste"}})["text"] == expected);
        const auto said = control({"log", "tail", "--category", "pasteboard", "-n", "1"}).dump();
        EXPECT_EQ(said.find(std::to_string(c.bytes) + " bytes") != std::string::npos, !c.held) << said;
    }

    // The control tool's write is held to the same limit.
    control({"pasteboard", "write", "之前的文字"});
    EXPECT_THROW(control({"pasteboard", "write", std::string(SimDesktop::MaxPasteboardBytes + 1, 'y')}),
                 SimDesktop::ClientError);
    EXPECT_FALSE(control({"pasteboard"}).contains("text"));
}
