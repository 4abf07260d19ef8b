#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/LongTexts.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

using TestSupport::chineseProse;
using TestSupport::oneCharacterUnderMarks;

class RowTextE2E : public SettingsWindow {
protected:
    // Writes a document whose keyboard rules carry these notes, in order, and whose first
    // mouse-gesture rule carries `gestureNote`; answers the keyboard rules' identifiers.
    std::vector<std::string> writeNotes(const std::vector<std::string> &notes,
                                        const std::string &gestureNote) {
        auto document = Quenlar::ConfigurationDocument();
        std::vector<std::string> ids;
        int key = 0;
        for (const auto &note : notes) {
            const LunketCore::MappingRule rule(
                Base::Uuid::random(), "备注 " + std::to_string(ids.size() + 1), std::nullopt,
                LunketCore::Shortcut(KeyCode::H + key++, 0x40000 | 0x80000, "H"),
                LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, note);
            document.keyboard.rules.insert(document.keyboard.rules.begin() + std::ptrdiff_t(ids.size()),
                                           rule);
            ids.push_back(rule.id.string());
        }
        auto &gestures = document.mouseGestures.rules;
        if (!gestures.empty())
            gestures.front().note = gestureNote;
        // A rule of the trigger a new one starts with, so saving a new one unchanged is refused.
        const Sorvik::MouseGestureRule taken("向下", Sorvik::MousePattern::down, Domvel::Action::newTab);
        if (std::none_of(gestures.begin(), gestures.end(),
                         [&](const auto &r) { return r.sameTrigger(taken); }))
            gestures.push_back(taken);
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        return ids;
    }
    QRect windowFrame() {
        const auto window = mainWindow(program);
        if (!window)
            return {};
        const Json &f = (*window)["frame"];
        return QRect(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
    }
    // Every switch and button of the window stands between its left and right edges (the page
    // scrolls up and down, never sideways); `failing` names the first that does not.
    bool everyControlInTheWindow(std::string &failing) {
        return waitFor([&] {
            const QRect window = windowFrame();
            const auto controls = this->controls().findAll([](const Json &node) {
                const auto role = node.value("role", std::string());
                return (role == "AXCheckBox" || role == "AXButton") && node.contains("frame");
            });
            if (window.isEmpty() || controls.size() < 3) {
                failing = "no window or controls";
                return false;
            }
            for (const auto &node : controls) {
                const QRect r = rectOf(node);
                if (r.width() > 0 && (r.left() < window.left() || r.right() > window.right())) {
                    failing = node.value("title", node.value("identifier", std::string("?"))) + " at x " +
                              std::to_string(r.x()) + "–" + std::to_string(r.right()) + ", the window " +
                              std::to_string(window.left()) + "–" + std::to_string(window.right());
                    return false;
                }
            }
            return true;
        });
    }
    // The text of the desktop's pasteboard, empty when there is none.
    std::string pasteboard() { return control({"pasteboard"}).value("text", std::string()); }
    void clearPasteboard() { control({"pasteboard", "clear"}); }
    bool copied(const std::string &text) {
        return waitFor([&] { return pasteboard() == text; }, programTimeout);
    }
    // The Edit menu's title index in the menu bar.
    std::string editMenu() {
        const Json bar = control({"menubar"});
        const Json &titles = bar.is_array() ? bar : bar.value("titles", Json::array());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const Json &t = titles[i];
            if ((t.is_string() && t == "编辑") ||
                (t.is_object() && t.value("title", std::string()) == "编辑"))
                return std::to_string(i);
        }
        ADD_FAILURE() << bar.dump();
        return "0";
    }
    void bringTheProgram() {
        control({"activate", std::to_string(program)});
        ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
    }
};

// Names of 60, 80 and 300 characters typed in the keyboard and mouse-gesture editors, and a note of
// one character under thousands of spacing marks: the row's texts wrap in the room its controls
// leave, so every switch, "添加映射" and every "编辑"/"删除" stay inside the window (the window's
// switch stood at x 1 733 of a 1 290-point window), and the whole name is on the row.
TEST_F(RowTextE2E, LongNamesAndAOneCharacterNoteLeaveEveryControlInTheWindow) {
    const auto ids = writeNotes({oneCharacterUnderMarks()}, oneCharacterUnderMarks());
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    const std::string rule = "keyboard.rule." + ids.front();
    std::string failing;
    EXPECT_TRUE(everyControlInTheWindow(failing)) << "the note: " << failing;
    for (const int length : {60, 80, 300}) {
        SCOPED_TRACE("keyboard " + std::to_string(length));
        const std::string typed = chineseProse(length);
        ASSERT_EQ(controls().press(rule + ".edit"), 0);
        ASSERT_TRUE(controls().waitFor("keyboardRule.name", programTimeout));
        ASSERT_EQ(controls().setValue("keyboardRule.name", typed), 0);
        ASSERT_EQ(controls().press("keyboard-rule-save"), 0);
        ASSERT_TRUE(waitFor([&] { return controls().value(rule + ".name") == typed; }, programTimeout))
            << controls().value(rule + ".name");
        EXPECT_TRUE(everyControlInTheWindow(failing)) << failing;
        const auto name = controls().find(rule + ".name");
        ASSERT_TRUE(name);
        const QRect r = rectOf(*name), window = windowFrame();
        EXPECT_TRUE(r.left() >= window.left() && r.right() <= window.right())
            << "the name wraps within the window";
        // Room for every character at 13 points: the whole name is drawn, on as many lines as it takes.
        EXPECT_GE(r.width() * r.height(), length * 13 * 13 * 8 / 10) << r.width() << "×" << r.height();
        capture("rows-keyboard-" + std::to_string(length));
    }

    ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
    ASSERT_EQ(controls().press("mouse.section.gestures"), 0);
    ASSERT_TRUE(controls().waitFor("mouseGesture.rule.edit", programTimeout));
    EXPECT_TRUE(everyControlInTheWindow(failing)) << "the note: " << failing;
    for (const int length : {60, 80, 300}) {
        SCOPED_TRACE("mouse gesture " + std::to_string(length));
        const std::string typed = chineseProse(length);
        ASSERT_EQ(controls().press("mouseGesture.rule.edit"), 0);
        ASSERT_TRUE(controls().waitFor("mouseGesture.editor.name", programTimeout));
        ASSERT_EQ(controls().setValue("mouseGesture.editor.name", typed), 0);
        ASSERT_EQ(controls().press("mouseGesture.editor.save"), 0);
        ASSERT_TRUE(
            waitFor([&] { return controls().value("mouseGesture.rule.name") == typed; }, programTimeout))
            << controls().value("mouseGesture.rule.name");
        EXPECT_TRUE(everyControlInTheWindow(failing)) << failing;
        capture("rows-mouse-" + std::to_string(length));
    }
}

// A row's note, the feedback line and an error line copy what is selected, as it is stored: by ⌘C
// after a selection by the pointer, by 编辑 › 复制 and by the context menu after a click in the text
// and ⌘A. A 60-character link keeps no break the row added to wrap it, a CR LF stays one, and a
// screen reader reads the note as stored.
TEST_F(RowTextE2E, ANoteTheFeedbackAndAnErrorLineCopyWhatIsSelected) {
    const std::string link = "https://example.com/" + std::string(40, 'a');
    const std::string lines = "用途：回到上一页\r\n条件：在浏览器中";
    const std::string prose = "用于浏览器：按 ⌃⌥H 回到上一页，与系统的返回手势一致。";
    const auto ids = writeNotes({link, lines, prose}, "");
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    const auto note = [&](std::size_t i) { return "keyboard.rule." + ids.at(i) + ".note"; };
    ASSERT_TRUE(controls().waitFor(note(2), programTimeout));
    const std::vector<std::string> notes{link, lines, prose};
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(controls().value(note(i)), notes[i]) << "read as stored";
    bringTheProgram();

    // The pointer drags across the whole link, then ⌘C.
    clearPasteboard();
    ASSERT_TRUE(scrollIntoView(note(0)));
    {
        const auto node = controls().find(note(0));
        ASSERT_TRUE(node);
        const QRect r = rectOf(*node);
        const int y = r.top() + std::min(r.height() / 2, 8);
        control({"mouse", "drag", std::to_string(r.left() + 1) + "," + std::to_string(y),
                 std::to_string(r.right() + 40) + "," + std::to_string(r.bottom())});
    }
    // A screen reader reads the dragged selection too, as stored (it was told −25205).
    const Json dragged = *controls().find(note(0));
    EXPECT_EQ(controls().attribute(dragged, "AXSelectedText"), link);
    EXPECT_EQ(controls().attribute(dragged, "AXSelectedTextRange"),
              Json({{"location", 0}, {"length", link.size()}}));
    pressWith({KeyCode::Command}, KeyCode::C);
    EXPECT_TRUE(copied(link)) << pasteboard();

    // A click in the text, ⌘A, then 编辑 › 复制.
    clearPasteboard();
    ASSERT_TRUE(clickOn(note(1)));
    pressWith({KeyCode::Command}, KeyCode::A);
    control({"menubar", "click", editMenu()});
    pressTitled("复制");
    EXPECT_TRUE(copied(lines)) << pasteboard();

    // A click, ⌘A, then the context menu's 复制.
    clearPasteboard();
    ASSERT_TRUE(clickOn(note(2)));
    pressWith({KeyCode::Command}, KeyCode::A);
    {
        const auto centre = controls().centre(note(2));
        ASSERT_TRUE(centre);
        clickAtScreen(QPointF(centre->x, centre->y), "right");
    }
    pressTitled("复制");
    EXPECT_TRUE(copied(prose)) << pasteboard();

    // The feedback line.
    clearPasteboard();
    ASSERT_TRUE(clickOn("keyboard.feedback"));
    pressWith({KeyCode::Command}, KeyCode::A);
    pressWith({KeyCode::Command}, KeyCode::C);
    EXPECT_TRUE(copied(controls().value("keyboard.feedback"))) << pasteboard();
    EXPECT_FALSE(pasteboard().empty());

    // An error line: the configuration card's, once the document can no longer be read.
    ASSERT_TRUE(openPage("settings", "config.folder"));
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", "{ not json");
    std::string error;
    ASSERT_TRUE(waitFor([&] { return !(error = controls().value("config.error")).empty(); }, programTimeout));
    clearPasteboard();
    ASSERT_TRUE(clickOn("config.error"));
    pressWith({KeyCode::Command}, KeyCode::A);
    pressWith({KeyCode::Command}, KeyCode::C);
    EXPECT_TRUE(copied(error)) << pasteboard();
}

} // namespace
