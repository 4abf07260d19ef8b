#include "BridgeSession.h"

#include "SystemValues/KeyCodes.h"

#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <sys/stat.h>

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
                                           const char *kind = "choose", bool folders = false) {
        auto &p = launch();
        // A window of its own, so the program goes on once the panel closes.
        ask(p, {{"cmd", "dropWindow"}, {"frame", {100, 100, 400, 300}}});
        control({"activate", std::to_string(p.pid())});
        ask(p, {{"cmd", kind}, {"startFolder", folder}, {"folders", folders}});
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
    void keyWith(std::initializer_list<std::uint16_t> modifiers, std::uint16_t code) {
        for (auto modifier : modifiers)
            control({"key", "down", std::to_string(modifier)});
        key(code);
        for (auto modifier : modifiers)
            control({"key", "up", std::to_string(modifier)});
    }
    // A text field's value written through Accessibility, as a screen reader's user types it.
    int write(const std::string &field, const std::string &value) {
        const Json found = controls->findAll([&](const Json &n) {
            return n.value("role", "") == "AXTextField" && n.value("title", "") == field;
        });
        if (found.empty()) {
            ADD_FAILURE() << "no field " << field << " in " << controls->tree();
            return -1;
        }
        return controls->setOnNode(found[0], "AXValue", value);
    }
    // A save panel's answer after the row is pressed and then its default button twice: once to open
    // the row's folder (which comes to read `shown`), once to store there.
    Json storeInRow(TestSupport::SessionProcess &p, const std::string &row, const std::string &shown) {
        EXPECT_EQ(press("AXRow", row), 0);
        EXPECT_EQ(press("AXButton", "存储"), 0);
        EXPECT_TRUE(reads(shown)) << row;
        EXPECT_EQ(press("AXButton", "存储"), 0);
        return chosen(p);
    }
    // Whether a text of the panel comes to read `text` (the folder shown, a refusal's reason).
    bool reads(const std::string &text) {
        return waitFor([&] {
            return !controls
                        ->findAll([&](const Json &n) {
                            return n.value("role", "") == "AXStaticText" && n.value("value", Json()) == text;
                        })
                        .empty();
        });
    }
    std::optional<Json> row(const std::string &title) {
        const Json rows = controls->findAll(
            [&](const Json &n) { return n.value("role", "") == "AXRow" && n.value("title", "") == title; });
        return rows.empty() ? std::nullopt : std::optional<Json>(rows[0]);
    }
    // The button of that title in the window titled `window` (the replace question's "取消", not
    // the panel's).
    int pressIn(const std::string &window, const std::string &title) {
        std::function<std::optional<Json>(const Json &, bool)> find = [&](const Json &n, bool within) {
            within = within || (n.value("role", "") == "AXWindow" && n.value("title", "") == window);
            if (within && n.value("role", "") == "AXButton" && n.value("title", "") == title)
                return std::optional<Json>(n);
            for (const Json &child : n.value("children", Json::array()))
                if (auto found = find(child, within))
                    return found;
            return std::optional<Json>();
        };
        const auto button = find(controls->tree(), false);
        if (!button) {
            ADD_FAILURE() << "no " << title << " in " << window << ": " << controls->tree();
            return -1;
        }
        return controls->pressNode(*button);
    }
    // Whether a window titled `title` comes to be there (`shown`) or gone.
    bool windowShown(const std::string &title, bool shown = true) {
        return waitFor([&] {
            return controls
                       ->findAll([&](const Json &n) {
                           return n.value("role", "") == "AXWindow" && n.value("title", "") == title;
                       })
                       .empty() != shown;
        });
    }
    // How many panels the program has had answered so far.
    std::size_t answers(TestSupport::SessionProcess &p) {
        const Json log = state(p)["log"];
        return std::count_if(log.begin(), log.end(),
                             [](const Json &entry) { return entry.contains("chosen"); });
    }
    Json nameValue() {
        const Json field = controls->findAll([](const Json &n) {
            return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
        });
        return field.empty() ? Json() : field[0].value("value", Json());
    }
    // The nodes of the window titled `window`, or of everything outside it, in tree order.
    Json nodes(const std::string &window, bool inside) {
        Json found = Json::array();
        std::function<void(const Json &, bool)> walk = [&](const Json &n, bool within) {
            const std::string role = n.value("role", "");
            within = within || ((role == "AXWindow" || role == "AXSheet") && n.value("title", "") == window);
            if (within == inside)
                found.push_back(n);
            for (const Json &child : n.value("children", Json::array()))
                walk(child, within);
        };
        walk(controls->tree(), false);
        return found;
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

// The save panel opens in its titled name field with the name before its extension selected, so
// typing replaces it; its controls read in the order they are drawn (they read list first and the
// name last), and Tab goes from the name to the list. No empty text is read out.
TEST_F(FilePanelAccess, TheSavePanelOpensInItsNameAndReadsAsItIsDrawn) {
    auto &p = openPanel("/System", "save");
    std::optional<Json> focus;
    EXPECT_TRUE(waitFor([&] {
        focus = controls->focusedControl();
        return focus && focus->value("title", "") == "存储为";
    })) << (focus ? focus->dump() : "no focus");
    EXPECT_TRUE(controls
                    ->findAll([](const Json &n) {
                        return n.value("role", "") == "AXStaticText" && n.value("title", "").empty() &&
                               n.value("value", Json()).is_null();
                    })
                    .empty())
        << controls->tree();
    // Each control stands after the one read before it: to its right on the same line, or below.
    const Json drawn = controls->findAll([](const Json &n) {
        static const std::set<std::string> roles{"AXButton", "AXTextField", "AXStaticText", "AXList"};
        return roles.contains(n.value("role", ""));
    });
    ASSERT_GE(drawn.size(), 7u) << controls->tree();
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        const Json &a = drawn[i - 1]["frame"], &b = drawn[i]["frame"];
        const double aTop = a["y"], aBottom = aTop + a["height"].get<double>(), bTop = b["y"];
        const double bMiddle = bTop + b["height"].get<double>() / 2;
        const bool sameLine = bMiddle > aTop && bMiddle < aBottom;
        EXPECT_TRUE(sameLine ? b["x"].get<double>() >= a["x"].get<double>() : bTop >= aBottom - 1)
            << drawn[i - 1].value("title", "") << " is read before " << drawn[i].value("title", "");
    }
    control({"type", "export"});
    const auto value = [&] {
        return controls
            ->findAll([](const Json &n) {
                return n.value("role", "") == "AXTextField" && n.value("title", "") == "存储为";
            })[0]
            .value("value", Json());
    };
    EXPECT_TRUE(waitFor([&] { return value() == "export.json"; })) << value();
    key(KeyCode::Tab);
    EXPECT_TRUE(waitFor([&] {
        focus = controls->focusedControl();
        return focus && focus->value("role", "") == "AXList";
    })) << (focus ? focus->dump() : "no focus");
    key(KeyCode::Return);
    EXPECT_EQ(chosen(p), Json("/System/export.json"));
}

// A save panel enters the folder selected in its list by every key a person would try and by its
// default button pressed through Accessibility; each stored the file in the folder shown instead.
// The name is stored once the list has no folder selected.
TEST_F(FilePanelAccess, TheSavePanelEntersTheSelectedFolderByKeysAndItsDefaultButton) {
    auto &p = openPanel("/System", "save");
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"Return", [&] { key(KeyCode::Return); }},
        {"keypad Enter", [&] { key(KeyCode::KeypadEnter); }},
        {"⌘↓", [&] { keyWith({KeyCode::Command}, KeyCode::DownArrow); }},
        {"存储 pressed", [&] { EXPECT_EQ(press("AXButton", "存储"), 0); }},
    };
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        EXPECT_EQ(press("AXRow", "Applications"), 0);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({"Applications"}); })) << selectedTitles();
        way();
        ASSERT_TRUE(showsFolder("/System/Applications"));
        EXPECT_TRUE(reads("/System/Applications"));
        keyWith({KeyCode::Command}, KeyCode::UpArrow);
        ASSERT_TRUE(showsFolder("/System"));
    }
    EXPECT_EQ(storeInRow(p, "Applications", "/System/Applications"),
              Json("/System/Applications/tavrin.json"));
}

// A typed path goes to its folder, by ⌘⇧G and by the titled "前往文件夹…" through Accessibility, in
// both panels; it never leaves the session's root: ".." above "/" stays at "/", a link out of the
// root, a folder inside a bundle and a missing folder are refused with the reason, and the folder shown
// stays. A name with
// "/" is no way out of the folder either.
TEST_F(FilePanelAccess, ATypedPathGoesToItsFolderInsideTheRootOnly) {
    const std::filesystem::path outside = root().parent_path();
    std::filesystem::create_directory_symlink(outside, root() / "System" / "Outside");
    auto &p = openPanel("/System", "save");
    keyWith({KeyCode::Command, KeyCode::Shift}, KeyCode::G);
    control({"type", "/Applications"});
    key(KeyCode::Return);
    ASSERT_TRUE(showsFolder("/Applications"));

    EXPECT_EQ(press("AXButton", "前往文件夹…"), 0);
    for (const char *refused :
         {"/System/Outside", "/System/Missing", "Outside", "/System/Applications/Notes.app/Contents"}) {
        EXPECT_EQ(write("前往文件夹", refused), 0);
        EXPECT_EQ(press("AXButton", "前往"), 0);
        EXPECT_TRUE(reads(std::string("找不到文件夹“") + refused + "”。")) << refused;
        EXPECT_TRUE(reads("/Applications")) << refused;
    }
    // "~" is the home folder.
    const std::string home =
        "/Users/" + std::filesystem::directory_iterator(root() / "Users")->path().filename().string();
    EXPECT_EQ(write("前往文件夹", "~/Library"), 0);
    EXPECT_EQ(press("AXButton", "前往"), 0);
    ASSERT_TRUE(showsFolder(home + "/Library"));
    EXPECT_TRUE(reads(home + "/Library"));
    EXPECT_EQ(press("AXButton", "前往文件夹…"), 0);
    EXPECT_EQ(write("前往文件夹", "../../../System"), 0);
    EXPECT_EQ(press("AXButton", "前往"), 0);
    ASSERT_TRUE(showsFolder("/System"));

    write("存储为", "../escaped.json");
    EXPECT_EQ(press("AXButton", "存储"), 0);
    EXPECT_TRUE(reads("文件名不能包含“/”。要存储到其他文件夹，请用“前往文件夹…”（⌘⇧G）。"));
    write("存储为", "kept.json");
    EXPECT_EQ(press("AXButton", "存储"), 0);
    EXPECT_EQ(chosen(p), Json("/System/kept.json"));
}

// An open panel that chooses folders chooses the selected one with its default button, and
// enters it by ⌘↓ and by a typed path.
TEST_F(FilePanelAccess, AnOpenPanelForFoldersEntersThemByKeysAndByAccessibility) {
    auto &p = openPanel("/System", "choose", true);
    EXPECT_EQ(press("AXRow", "Applications"), 0);
    ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({"Applications"}); }));
    keyWith({KeyCode::Command}, KeyCode::DownArrow);
    ASSERT_TRUE(showsFolder("/System/Applications"));
    EXPECT_EQ(press("AXButton", "上一级"), 0);
    ASSERT_TRUE(showsFolder("/System"));
    EXPECT_EQ(press("AXButton", "前往文件夹…"), 0);
    EXPECT_EQ(write("前往文件夹", "Applications"), 0);
    EXPECT_EQ(press("AXButton", "前往"), 0);
    ASSERT_TRUE(showsFolder("/System/Applications"));
    keyWith({KeyCode::Command}, KeyCode::UpArrow);
    ASSERT_TRUE(showsFolder("/System"));
    EXPECT_EQ(press("AXRow", "Applications"), 0);
    EXPECT_EQ(press("AXButton", "打开"), 0);
    EXPECT_EQ(chosen(p), Json({"/System/Applications"}));
}

// A save panel makes a folder in the folder shown and goes into it; an empty, taken, dotted or
// slashed name is refused with its reason and nothing is made. A name of any characters is
// shown plain and on one line.
TEST_F(FilePanelAccess, ASavePanelMakesAFolderAndRefusesABadName) {
    auto &p = openPanel("/System", "save");
    EXPECT_EQ(press("AXButton", "新建文件夹"), 0);
    const std::pair<std::string, std::string> refusals[] = {
        {"", "请输入文件夹名称。"},
        {"Applications", "名称“Applications”已被使用，请选取其他名称。"},
        {"a/b", "文件夹名称不能包含“/”。"},
        {"..", "以“.”开头的名称由系统保留，请选取其他名称。"},
        {std::string(256, 'x'), "文件夹名称过长，请选取较短的名称。"},
        {std::string("a\0b", 3), "文件夹名称不能包含空字符。"},
        {"   ", "文件夹名称不能只有空格。"},
        // A character that draws nothing is no name either.
        {"\u200B", "文件夹名称不能只有空格。"},
        // A bundle's name, in any case, would make a folder that is chosen, never entered.
        {"foo.app", "以“.app”结尾的文件夹会被当作应用程序，无法打开，请选取其他名称。"},
        {"X.APP", "以“.app”结尾的文件夹会被当作应用程序，无法打开，请选取其他名称。"},
        // The platform's file system holds a composed and a decomposed name as one, either way round.
        {"cafe\u0301", "名称“cafe\u0301”已被使用，请选取其他名称。"},
        {"na\u00efve", "名称“na\u00efve”已被使用，请选取其他名称。"},
    };
    std::filesystem::create_directory(root() / "System" / "caf\u00e9");
    std::filesystem::create_directory(root() / "System" / "nai\u0308ve");
    const auto before = [&] {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(root() / "System"))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto names = before();
    for (const auto &[name, reason] : refusals) {
        EXPECT_EQ(write("新文件夹名称", name), 0);
        EXPECT_EQ(press("AXButton", "创建"), 0);
        EXPECT_TRUE(reads(reason)) << name;
        EXPECT_EQ(before(), names) << name;
    }
    EXPECT_EQ(write("新文件夹名称", "<b>导出&amp;"), 0);
    EXPECT_EQ(press("AXButton", "创建"), 0);
    EXPECT_TRUE(reads("/System/<b>导出&amp;"));
    EXPECT_TRUE(std::filesystem::is_directory(root() / "System" / "<b>导出&amp;"));
    EXPECT_EQ(press("AXButton", "上一级"), 0);
    // A right-to-left override turns nothing around: the path line reads the name as its row does.
    EXPECT_EQ(press("AXButton", "新建文件夹"), 0);
    EXPECT_EQ(write("新文件夹名称", "abc\u202Efed"), 0);
    EXPECT_EQ(press("AXButton", "创建"), 0);
    EXPECT_TRUE(reads("/System/abcfed"));
    EXPECT_EQ(press("AXButton", "上一级"), 0);
    ASSERT_TRUE(waitFor([&] { return row("abcfed").has_value(); })) << rowTitles();
    // A name made elsewhere with a line break in it.
    std::filesystem::create_directory(root() / "System" / "导出\n备份");
    ASSERT_TRUE(waitFor([&] { return row("导出↵备份").has_value(); })) << rowTitles();
    EXPECT_EQ(storeInRow(p, "导出↵备份", "/System/导出↵备份"), Json("/System/导出\n备份/tavrin.json"));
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

// A new folder's name is a plain name in the folder shown: ":" and ":x" (which the toolkit's path
// calls read as resource paths, so as absolute ones) are made there and entered, and nothing is made
// where the program runs.
TEST_F(FilePanelAccess, ANameLedByAColonIsMadeInTheFolderShown) {
    auto &p = openPanel("/System", "save");
    const std::filesystem::path workingFolder =
        std::filesystem::read_symlink(std::filesystem::path("/proc") / std::to_string(p.pid()) / "cwd");
    for (const std::string name : {":", ":x"}) {
        EXPECT_EQ(press("AXButton", "新建文件夹"), 0);
        EXPECT_EQ(write("新文件夹名称", name), 0);
        EXPECT_EQ(press("AXButton", "创建"), 0);
        EXPECT_TRUE(reads("/System/" + name)) << name;
        EXPECT_TRUE(std::filesystem::is_directory(root() / "System" / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(workingFolder / name)) << name << " made in " << workingFolder;
        EXPECT_EQ(press("AXButton", "上一级"), 0);
        ASSERT_TRUE(reads("/System"));
    }
    // Typed as a path relative to the folder shown and as the name stored, it stays a name there too.
    EXPECT_EQ(press("AXButton", "前往文件夹…"), 0);
    EXPECT_EQ(write("前往文件夹", ":x"), 0);
    EXPECT_EQ(press("AXButton", "前往"), 0);
    EXPECT_TRUE(reads("/System/:x"));
    EXPECT_EQ(write("存储为", ":x.json"), 0);
    EXPECT_EQ(press("AXButton", "存储"), 0);
    EXPECT_EQ(chosen(p), Json("/System/:x/:x.json"));
}

// A row whose link leads out of the root (written absolute or relative) is refused as a typed path
// to it is, the panel left open: 存储 stored the name in the folder shown beside it, and 打开 chose
// it in a panel for folders. A link inside the root that leads into a bundle is no way in either.
TEST_F(FilePanelAccess, ALinkOutOfTheRootOrIntoABundleIsRefusedWithThePanelOpen) {
    const std::filesystem::path system = root() / "System";
    std::filesystem::create_directory_symlink(root().parent_path(), system / "outlink");
    std::filesystem::create_directory_symlink("../..", system / "outrel");
    std::filesystem::create_directory_symlink("Applications/Notes.app/Contents", system / "inbundle");
    auto &p = openPanel("/System", "save");
    EXPECT_EQ(write("存储为", "x.json"), 0);
    for (const std::string link : {"outlink", "outrel", "inbundle"}) {
        ASSERT_TRUE(waitFor([&] { return row(link).has_value(); })) << rowTitles();
        EXPECT_EQ(press("AXRow", link), 0);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({link}); })) << selectedTitles();
        EXPECT_EQ(press("AXButton", "存储"), 0);
        EXPECT_TRUE(reads("找不到文件夹“" + link + "”。")) << link;
        EXPECT_TRUE(reads("/System")) << link;
        EXPECT_EQ(answers(p), 0u) << link;
    }
    keyWith({KeyCode::Command, KeyCode::Shift}, KeyCode::G);
    control({"type", "inbundle"});
    key(KeyCode::Return);
    EXPECT_TRUE(reads("找不到文件夹“inbundle”。"));
    EXPECT_TRUE(reads("/System"));
    EXPECT_EQ(write("存储为", "kept.json"), 0);
    EXPECT_EQ(press("AXButton", "存储"), 0);
    EXPECT_EQ(chosen(p), Json("/System/kept.json"));

    ask(p, {{"cmd", "choose"}, {"startFolder", "/System"}, {"folders", true}});
    ASSERT_TRUE(showsFolder("/System"));
    for (const std::string link : {"outlink", "outrel"}) {
        EXPECT_EQ(press("AXRow", link), 0);
        ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({link}); })) << selectedTitles();
        EXPECT_EQ(press("AXButton", "打开"), 0);
        EXPECT_TRUE(reads("找不到文件夹“" + link + "”。")) << link;
    }
    EXPECT_EQ(press("AXRow", "Applications"), 0);
    EXPECT_EQ(press("AXButton", "打开"), 0);
    ASSERT_TRUE(waitFor([&] { return answers(p) == 2; }));
    EXPECT_EQ(chosen(p), Json({"/System/Applications"}));
}

// A save onto a file that is there asks first, as the platform's panel does; "取消" (pressed,
// Escape or Return, its default) goes back to the panel with nothing chosen, "替换" stores. A typed
// name, a selected file's row and a named pipe all ask.
TEST_F(FilePanelAccess, ASaveOntoAnExistingFileAsksBeforeReplacingIt) {
    const std::filesystem::path system = root() / "System";
    TestSupport::writeFile(system / "mine.json", "mine");
    auto &p = openPanel("/System", "save");
    // The panel lists no pipe; its name is typed.
    ASSERT_EQ(::mkfifo((system / "pipe.json").c_str(), 0600), 0);
    const std::string mine = "“mine.json”已存在。要替换它吗？";
    EXPECT_EQ(write("存储为", "mine.json"), 0);
    const std::vector<std::pair<const char *, std::function<void()>>> cancels{
        {"取消 pressed", [&] { EXPECT_EQ(pressIn(mine, "取消"), 0); }},
        {"Escape", [&] { key(KeyCode::Escape); }},
        {"Return", [&] { key(KeyCode::Return); }},
        // Return keeps the file even with the focus moved to 替换.
        {"Return on a focused 替换",
         [&] {
             key(KeyCode::Tab);
             key(KeyCode::Return);
         }},
    };
    for (const auto &[name, cancel] : cancels) {
        SCOPED_TRACE(name);
        EXPECT_EQ(press("AXButton", "存储"), 0);
        ASSERT_TRUE(windowShown(mine)) << controls->tree();
        EXPECT_TRUE(reads(mine));
        cancel();
        ASSERT_TRUE(windowShown(mine, false));
        EXPECT_TRUE(reads("/System"));
        EXPECT_EQ(answers(p), 0u);
    }
    // The row of the file, selected, names the file stored, in the name field at once.
    EXPECT_EQ(write("存储为", "other.json"), 0);
    EXPECT_EQ(press("AXRow", "mine.json"), 0);
    ASSERT_TRUE(waitFor([&] { return selectedTitles() == Json({"mine.json"}); })) << selectedTitles();
    EXPECT_TRUE(waitFor([&] { return nameValue() == "mine.json"; })) << nameValue();
    key(KeyCode::Return);
    ASSERT_TRUE(windowShown(mine)) << controls->tree();
    key(KeyCode::Escape);
    ASSERT_TRUE(windowShown(mine, false));
    EXPECT_EQ(answers(p), 0u);
    EXPECT_EQ(write("存储为", "pipe.json"), 0);
    EXPECT_EQ(press("AXButton", "存储"), 0);
    ASSERT_TRUE(windowShown("“pipe.json”已存在。要替换它吗？"));
    EXPECT_EQ(press("AXButton", "替换"), 0);
    EXPECT_EQ(chosen(p), Json("/System/pipe.json"));
    EXPECT_EQ(TestSupport::readFile(system / "mine.json"), "mine") << "the panel writes nothing itself";
}

// Under the replace question, a sheet, the panel's own controls are inert as the platform's are
// under a sheet: they read as disabled, refuse a press, and its keys do nothing; once the question
// is answered they work again. The sheet reads its texts before its buttons, as drawn. A name that
// became a link out of the root while the question was up is refused after "替换", as a typed one
// is before any question.
TEST_F(FilePanelAccess, UnderTheReplaceQuestionThePanelIsInert) {
    const std::filesystem::path system = root() / "System";
    TestSupport::TemporaryFolder outside;
    TestSupport::writeFile(outside / "theirs.json", "theirs");
    TestSupport::writeFile(system / "mine.json", "mine");
    std::filesystem::create_symlink(outside / "theirs.json", system / "out.json");
    auto &p = openPanel("/System", "save");
    const Json list = controls->findAll([](const Json &n) { return n.value("role", "") == "AXList"; });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(controls->attribute(list[0], "AXRowCount"), Json(double(rowTitles().size())));

    EXPECT_EQ(write("存储为", "out.json"), 0);
    EXPECT_EQ(press("AXButton", "存储"), 0);
    EXPECT_TRUE(reads("找不到文件“out.json”。"));

    const std::string mine = "“mine.json”已存在。要替换它吗？";
    EXPECT_EQ(write("存储为", "mine.json"), 0);
    EXPECT_EQ(press("AXButton", "存储"), 0);
    ASSERT_TRUE(windowShown(mine)) << controls->tree();
    const auto panelButton = [&](const std::string &title) {
        for (const Json &n : nodes(mine, false))
            if (n.value("role", "") == "AXButton" && n.value("title", "") == title)
                return n;
        ADD_FAILURE() << "no " << title << " in " << controls->tree();
        return Json::object();
    };
    for (const char *title : {"取消", "存储", "新建文件夹", "上一级"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(controls->attribute(panelButton(title), "AXEnabled"), Json(false));
        EXPECT_EQ(controls->pressNode(panelButton(title)), -25204);
    }
    keyWith({KeyCode::Command}, KeyCode::UpArrow);
    keyWith({KeyCode::Command, KeyCode::Shift}, KeyCode::N);
    EXPECT_TRUE(windowShown(mine));
    EXPECT_TRUE(reads("/System"));
    EXPECT_TRUE(
        controls->findAll([](const Json &n) { return n.value("title", "") == "新文件夹名称"; }).empty());
    EXPECT_EQ(answers(p), 0u);
    // The question's texts, then its buttons.
    std::vector<std::string> read;
    for (const Json &n : nodes(mine, true))
        if (n.value("role", "") == "AXStaticText" || n.value("role", "") == "AXButton")
            read.push_back(n.value("role", "") == "AXButton" ? "button" : n.value("value", ""));
    EXPECT_EQ(read, (std::vector<std::string>{mine, "“System”中已存在同名文件。替换它将覆盖其当前内容。",
                                              "button", "button"}));

    EXPECT_EQ(pressIn(mine, "取消"), 0);
    ASSERT_TRUE(windowShown(mine, false));
    EXPECT_TRUE(
        waitFor([&] { return controls->attribute(panelButton("上一级"), "AXEnabled") == Json(true); }));

    EXPECT_EQ(press("AXButton", "存储"), 0);
    ASSERT_TRUE(windowShown(mine));
    std::filesystem::remove(system / "mine.json");
    std::filesystem::create_symlink(outside / "theirs.json", system / "mine.json");
    EXPECT_EQ(pressIn(mine, "替换"), 0);
    ASSERT_TRUE(windowShown(mine, false));
    EXPECT_TRUE(reads("找不到文件“mine.json”。"));
    EXPECT_EQ(answers(p), 0u);
    EXPECT_EQ(TestSupport::readFile(outside / "theirs.json"), "theirs");
}

} // namespace
