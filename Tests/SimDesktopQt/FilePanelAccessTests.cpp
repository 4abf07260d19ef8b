#include "BridgeSession.h"

#include "SystemValues/KeyCodes.h"

#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

// The interactive open panel without a pointer: its folder's items read as rows of a list titled
// with their names, chosen by an Accessibility press and the titled "打开" button, or by the
// arrows and Return, which the list has from the start.
class FilePanelAccess : public BridgeSession {
protected:
    TestSupport::SessionProcess &openPanel(const std::string &folder = "/System/Applications",
                                           const char *kind = "choose") {
        auto &p = launch();
        // A window of its own, so the program goes on once the panel closes.
        ask(p, {{"cmd", "dropWindow"}, {"frame", {100, 100, 400, 300}}});
        control({"activate", std::to_string(p.pid())});
        ask(p, {{"cmd", kind}, {"startFolder", folder}});
        controls = std::make_unique<TestSupport::ProgramControls>(session(), p.pid());
        EXPECT_TRUE(showsFolder(folder)) << controls->tree();
        return p;
    }
    // The titles of the list's rows, in the list's order.
    Json rowTitles() {
        Json titles = Json::array();
        for (const Json &n : controls->findAll([](const Json &n) { return n.value("role", "") == "AXRow"; }))
            titles.push_back(n.value("title", ""));
        return titles;
    }
    // Whether the rows come to be the names in the session's `folder`, each once.
    bool showsFolder(const std::string &folder) {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(root() / folder.substr(1)))
            if (!entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        Json shown;
        const bool same = waitFor([&] {
            shown = rowTitles();
            std::vector<std::string> titles = shown.get<std::vector<std::string>>();
            std::sort(titles.begin(), titles.end());
            return titles == names;
        });
        if (!same)
            ADD_FAILURE() << folder << " shows the rows " << shown;
        return same;
    }
    int press(const std::string &role, const std::string &title) {
        const Json found = controls->findAll(
            [&](const Json &n) { return n.value("role", "") == role && n.value("title", "") == title; });
        if (found.empty()) {
            ADD_FAILURE() << "no " << role << " " << title << " in " << controls->tree();
            return -1;
        }
        return controls->pressNode(found[0]);
    }
    void key(std::uint16_t code) { control({"key", "press", std::to_string(code)}); }
    std::optional<Json> row(const std::string &title) {
        const Json rows = controls->findAll(
            [&](const Json &n) { return n.value("role", "") == "AXRow" && n.value("title", "") == title; });
        return rows.empty() ? std::nullopt : std::optional<Json>(rows[0]);
    }
    Json selectedTitles() {
        Json titles = Json::array();
        for (const Json &n : controls->findAll(
                 [](const Json &n) { return n.value("role", "") == "AXRow" && n.value("selected", false); }))
            titles.push_back(n.value("title", ""));
        return titles;
    }
    Json chosen(TestSupport::SessionProcess &p) {
        Json answer;
        try {
            waitForState(p, [&](const Json &s) {
                for (const Json &entry : s["log"])
                    if (entry.contains("chosen"))
                        answer = entry["chosen"];
                return !answer.is_null();
            });
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what() << p.standardError();
        }
        return answer;
    }

    std::unique_ptr<TestSupport::ProgramControls> controls;
};

TEST_F(FilePanelAccess, ARowIsChosenByItsTitleAndTheOpenButton) {
    auto &p = openPanel();
    const Json list = controls->findAll([](const Json &n) { return n.value("role", "") == "AXList"; });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("title", ""), "文件");
    EXPECT_EQ(selectedTitles(), Json::array());
    EXPECT_EQ(controls->pressNode(*row("Maps.app")), 0);
    EXPECT_EQ(selectedTitles(), Json({"Maps.app"}));
    // Selection by writing AXSelected replaces the pressed one, as a click on another row does.
    control({"ax", "set", std::to_string(p.pid()), "--element",
             (*row("Notes.app"))["element"].get<std::string>(), "AXSelected", "true"});
    EXPECT_EQ(selectedTitles(), Json({"Notes.app"}));
    const Json open = controls->findAll(
        [](const Json &n) { return n.value("role", "") == "AXButton" && n.value("title", "") == "打开"; });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(controls->pressNode(open[0]), 0);
    EXPECT_EQ(chosen(p), Json({"/System/Applications/Notes.app"}));
}

// A row is the row shown: after 上一级 and after folders opened by Return, the rows read, select
// and choose the files of the folder on screen, never those that stood at their places in the
// first folder.
TEST_F(FilePanelAccess, RowsAreTheFolderShownAfterEveryChangeOfFolder) {
    auto &p = openPanel("/Applications");
    EXPECT_EQ(press("AXButton", "上一级"), 0);
    ASSERT_TRUE(showsFolder("/"));
    for (const char *folder : {"System", "Applications"}) {
        EXPECT_EQ(press("AXRow", folder), 0);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({folder}); })) << selectedTitles();
        key(KeyCode::Return);
        ASSERT_TRUE(showsFolder(folder == std::string("System") ? "/System" : "/System/Applications"));
    }
    EXPECT_EQ(press("AXRow", "Calendar.app"), 0);
    EXPECT_EQ(selectedTitles(), Json({"Calendar.app"}));
    EXPECT_EQ(press("AXButton", "打开"), 0);
    EXPECT_EQ(chosen(p), Json({"/System/Applications/Calendar.app"}));
}

// The list has the keyboard with no row selected: the first Down selects the first row, in the
// first folder and in one opened by Return.
TEST_F(FilePanelAccess, TheFirstDownSelectsTheFirstRowOfEveryFolder) {
    auto &p = openPanel("/System");
    key(KeyCode::DownArrow);
    ASSERT_TRUE(waitFor([&] { return selectedTitles().size() == 1; })) << "the list has the keyboard";
    EXPECT_EQ(selectedTitles(), Json({rowTitles()[0]}));
    if (selectedTitles() != Json({"Applications"})) {
        EXPECT_EQ(press("AXRow", "Applications"), 0);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({"Applications"}); }));
    }
    key(KeyCode::Return);
    ASSERT_TRUE(showsFolder("/System/Applications"));
    EXPECT_EQ(selectedTitles(), Json::array());
    key(KeyCode::DownArrow);
    ASSERT_TRUE(waitFor([&] { return selectedTitles().size() == 1; }));
    const std::string first = rowTitles()[0];
    EXPECT_EQ(selectedTitles(), Json({first}));
    key(KeyCode::Return);
    EXPECT_EQ(chosen(p), Json({"/System/Applications/" + first}));
}

// The save panel's name field is titled, and Tab reaches it where it is drawn: after the folder's
// buttons and before the list. No empty text is read out.
TEST_F(FilePanelAccess, TheSaveNameIsTitledAndTabbedToWhereItIsDrawn) {
    openPanel("/System", "save");
    const Json name = controls->findAll([](const Json &n) {
        return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
    });
    ASSERT_EQ(name.size(), 1u) << controls->tree();
    EXPECT_EQ(name[0].value("value", Json()), "tavrin.json");
    EXPECT_TRUE(controls
                    ->findAll([](const Json &n) {
                        return n.value("role", "") == "AXStaticText" && n.value("title", "").empty() &&
                               n.value("value", Json()).is_null();
                    })
                    .empty())
        << controls->tree();
    const Json up = controls->findAll(
        [](const Json &n) { return n.value("role", "") == "AXButton" && n.value("title", "") == "上一级"; });
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(controls->setOnNode(up[0], "AXFocused", true), 0);
    key(KeyCode::Tab);
    std::optional<Json> focus;
    EXPECT_TRUE(waitFor([&] {
        focus = controls->focusedControl();
        return focus && focus->value("title", "") == "存储为";
    })) << (focus ? focus->dump() : "no focus");
    key(KeyCode::Tab);
    EXPECT_TRUE(waitFor([&] {
        focus = controls->focusedControl();
        return focus && focus->value("role", "") == "AXList";
    })) << (focus ? focus->dump() : "no focus");
}

TEST_F(FilePanelAccess, ARowIsChosenByTheArrowsAndReturn) {
    auto &p = openPanel();
    const auto press = [&](std::uint16_t code) { key(code); };
    press(KeyCode::DownArrow);
    ASSERT_TRUE(waitFor([&] { return selectedTitles().size() == 1; })) << "the list has the keyboard";
    for (int step = 0; step < 10 && selectedTitles() != Json({"Preview.app"}); ++step) {
        const Json before = selectedTitles();
        press(KeyCode::DownArrow);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() != before; }));
    }
    ASSERT_EQ(selectedTitles(), Json({"Preview.app"}));
    press(KeyCode::Return);
    EXPECT_EQ(chosen(p), Json({"/System/Applications/Preview.app"}));
}

} // namespace
