#include "RuleEditorSession.h"

#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace LargePasteE2ETests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Json = nlohmann::json;

const std::string refusal = "粘贴的文本超过 5 MB，未粘贴。";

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

} // namespace

} // namespace LargePasteE2ETests
