#include "BridgeSession.h"

#include "SystemValues/KeyCodes.h"

#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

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
    TestSupport::SessionProcess &openPanel() {
        auto &p = launch();
        // A window of its own, so the program goes on once the panel closes.
        ask(p, {{"cmd", "dropWindow"}, {"frame", {100, 100, 400, 300}}});
        control({"activate", std::to_string(p.pid())});
        ask(p, {{"cmd", "choose"}, {"startFolder", "/System/Applications"}});
        controls = std::make_unique<TestSupport::ProgramControls>(session(), p.pid());
        EXPECT_TRUE(waitFor([&] { return row("Notes.app").has_value(); }, programTimeout))
            << controls->tree();
        return p;
    }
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

TEST_F(FilePanelAccess, ARowIsChosenByTheArrowsAndReturn) {
    auto &p = openPanel();
    const auto press = [&](std::uint16_t key) { control({"key", "press", std::to_string(key)}); };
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
