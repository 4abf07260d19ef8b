#include "RuleEditorSession.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Pasteboard.h"
#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace LargePasteE2ETests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Json = nlohmann::json;

const std::string refusal = "粘贴的文本超过 5 MB，未粘贴。";
const std::string refusedCopy = "未能复制：剪贴板暂时无法接收这段文本，现已清空，原文保持不变。";

class LargePasteE2E : public RuleEditorSession {
protected:
    // `bytes` of text copied by another process of the session, in parts as any copy that long goes.
    void copyElsewhere(std::size_t bytes) {
        const auto file = root() / "copied.txt";
        TestSupport::writeFile(file, std::string(bytes, 'a'));
        const auto wrote =
            TestSupport::runTool(SIMDESK_TOOL, {"pasteboard", "write", "--file", file.string()},
                                 {{"SIMDESK_SOCKET", server().socketPath()}});
        std::filesystem::remove(file);
        ASSERT_EQ(wrote.status, 0) << wrote.err;
    }

    // A window titled `title` is on screen.
    bool windowTitled(const std::string &title) {
        for (const auto &window : controls().tree().value("children", Json::array()))
            if (window.value("title", "") == title)
                return true;
        return false;
    }
};

// A text longer than any saved configuration holds is refused on paste, in a one-line field and in
// a note alike: the field keeps what it held, an alert says why, and the main thread never brings
// the text, so the keyboard tap keeps answering (the session's tap guard checks it).
TEST_F(LargePasteE2E, ATextNoConfigurationHoldsIsRefusedWithAMessage) {
    const std::size_t mebibytes[] = {16, 32, 64};
    const std::string id = writeRuleWithNote("我的备注");
    startProgram();
    constexpr EditorField search{"keyboard", nullptr, nullptr, "keyboard.search", nullptr};
    bringTheProgram();
    ASSERT_TRUE(openPage("keyboard", search.field));
    ASSERT_TRUE(scrollIntoView(search.field));
    focusField(search);
    pressWith({}, KeyCode::J);
    ASSERT_TRUE(waitFor([&] { return controls().value(search.field) == "j"; }, programTimeout));

    const auto refusedIn = [&](const EditorField &field, const std::string &held) {
        for (const std::size_t size : mebibytes) {
            SCOPED_TRACE(std::string(field.field) + ", " + std::to_string(size) + " MiB");
            ASSERT_NO_FATAL_FAILURE(copyElsewhere(size << 20));
            focusField(field);
            pressWith({KeyCode::Command}, KeyCode::V);
            ASSERT_TRUE(waitFor([&] { return windowTitled(refusal); }, programTimeout))
                << "the alert says why";
            EXPECT_EQ(controls().value(field.field), held);
            pressWith({}, KeyCode::Return);
            ASSERT_TRUE(waitFor([&] { return !windowTitled(refusal); }, programTimeout));
        }
    };
    refusedIn(search, "j");
    // The rule's row shows again once the search is empty.
    focusField(search);
    pressWith({KeyCode::Command}, KeyCode::A);
    pressWith({}, KeyCode::Delete);
    ASSERT_TRUE(waitFor([&] { return controls().value(search.field).empty(); }, programTimeout));
    openEditor(keyboardRuleNote, id);
    refusedIn(keyboardRuleNote, "我的备注");
}

// With as much of other processes' unfinished copies as the desktop keeps (two of 64 MiB, held
// through the desktop), the program's copy and cut of a 1,500,000-byte note are refused: the
// window says why, the cut leaves the note whole, and ⌘V then pastes nothing, never the older text
// another process had copied.
TEST_F(LargePasteE2E, ACopyThePasteboardRefusesIsToldAndACutKeepsItsText) {
    const std::string note(1'500'000, 'n');
    const std::string id = writeRuleWithNote(note);
    startProgram();
    std::vector<std::unique_ptr<SimDesktop::Client>> holding;
    for (int i = 0; i < 2; ++i) {
        holding.push_back(session().client(SimDesktop::Role::App, "com.test.holding" + std::to_string(i)));
        holding.back()->request(SimDesktop::Op::PasteboardWrite,
                                {{"size", SimDesktop::MaxPasteboardBytes}, {"part", "x"}});
    }
    bringTheProgram();
    openEditor(keyboardRuleNote, id);
    // Read by its count: the tree leaves a value this long out.
    const auto characters = [&] {
        const auto node = controls().find(keyboardRuleNote.field);
        return node ? controls().attribute(*node, "AXNumberOfCharacters").get<std::size_t>() : 0;
    };
    for (const auto key : {KeyCode::C, KeyCode::X}) {
        SCOPED_TRACE(key == KeyCode::C ? "⌘C" : "⌘X");
        control({"pasteboard", "write", "OLD"});
        focusField(keyboardRuleNote);
        pressWith({KeyCode::Command}, KeyCode::A);
        pressWith({KeyCode::Command}, key);
        ASSERT_TRUE(waitFor([&] { return windowTitled(refusedCopy); }, programTimeout))
            << "the window says why";
        EXPECT_FALSE(control({"pasteboard"}).contains("text")) << "the older text is gone";
        pressWith({}, KeyCode::Return);
        ASSERT_TRUE(waitFor([&] { return !windowTitled(refusedCopy); }, programTimeout));
        EXPECT_EQ(characters(), note.size()) << "the note is whole";

        focusField(keyboardRuleNote);
        pressWith({}, KeyCode::RightArrow);
        pressWith({KeyCode::Command}, KeyCode::V);
        // What a paste would put in arrives before a later key's text: the field holds the note and
        // that letter alone.
        pressWith({}, KeyCode::J);
        ASSERT_TRUE(waitFor([&] { return characters() != note.size(); }, programTimeout));
        EXPECT_EQ(characters(), note.size() + 1);
        pressWith({}, KeyCode::Delete);
        ASSERT_TRUE(waitFor([&] { return characters() == note.size(); }, programTimeout));
    }
}

} // namespace

} // namespace LargePasteE2ETests
