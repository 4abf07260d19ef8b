#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;

constexpr const char *unusable = "外部配置暂不可用，继续使用上次有效配置：";
constexpr const char *refused = "保存失败，已恢复上次有效配置：";

class ShellOutsideEdit : public SettingsWindow {
protected:
    fs::path document() { return dataFolder() / "tavrin.json"; }
    // The program started and its first reading of the file accepted (the schema it then writes
    // beside the file tells), so an edit made next is an outside edit, not what the start reads.
    void startLoaded() {
        startProgram();
        EXPECT_TRUE(waitFor([&] { return fs::exists(dataFolder() / "tavrin.schema.json"); }, programTimeout));
    }
    static bool startsWith(const Json &node, const char *key, const std::string &prefix) {
        return node.value(key, std::string()).starts_with(prefix);
    }
    // An error line of the window (none while hidden), as the window's tree gives it.
    bool lineShows(const std::string &identifier, const std::function<bool(const std::string &)> &wanted) {
        return waitFor(
            [&] { return wanted(controls().find(identifier).value_or(Json::object()).value("value", "")); },
            programTimeout, std::chrono::milliseconds(50));
    }
    bool cardShows(const std::function<bool(const std::string &)> &wanted) {
        return lineShows("config.error", wanted);
    }
    // Whether the status menu is open: its first row is on screen.
    bool statusMenuOpen() {
        return !controls()
                    .findAll(
                        [](const Json &node) { return node.value("title", std::string()) == "打开 Tavrin"; })
                    .empty();
    }
    // Waits until a menu that is closing is gone, so the next click on the item opens it again.
    bool statusMenuClosed() {
        return waitFor([&] { return !statusMenuOpen(); }, programTimeout, std::chrono::milliseconds(50));
    }
    // A row of the status menu chosen with a click, the menu opened from its item first.
    void chooseInStatusMenu(const std::string &title) {
        ASSERT_TRUE(statusMenuClosed());
        control({"statusbar", "click", "0", "left"});
        Json rows;
        ASSERT_TRUE(waitFor(
            [&] {
                rows = controls().findAll([&](const Json &node) {
                    return node.value("title", std::string()) == title &&
                           !node.value("identifier", std::string()).starts_with("sidebar.");
                });
                return !rows.empty();
            },
            programTimeout, std::chrono::milliseconds(50)));
        clickAtScreen(centreOf(rows[0]));
        EXPECT_TRUE(statusMenuClosed());
    }
    // The titles of the rows that lead the open status menu, before "打开 Tavrin", in order.
    static bool leadingRows(const Json &node, std::vector<std::string> &titles) {
        const auto children = node.value("children", Json::array());
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].value("title", std::string()) == "打开 Tavrin") {
                for (std::size_t j = 0; j < i; ++j)
                    titles.push_back(children[j].value("title", std::string()));
                return true;
            }
        for (const auto &child : children)
            if (leadingRows(child, titles))
                return true;
        return false;
    }
    // The rows that lead the status menu, read while it is open, then closed again.
    std::vector<std::string> statusMenuLines() {
        std::vector<std::string> titles;
        EXPECT_TRUE(statusMenuClosed());
        control({"statusbar", "click", "0", "left"});
        EXPECT_TRUE(waitFor([&] { return statusMenuOpen(); }, programTimeout, std::chrono::milliseconds(50)));
        EXPECT_TRUE(leadingRows(controls().tree(), titles));
        control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
        return titles;
    }
    // The status menu opened from its item, a row of it showing a message that begins with
    // `prefix`, and closed again. The menu takes its rows when it opens, so one opened before the
    // program has heard of a change is closed and opened again.
    bool statusMenuShows(const std::string &prefix) {
        const auto shows = [&] {
            return !controls()
                        .findAll([&](const Json &node) {
                            return !node.value("identifier", std::string()).ends_with(".error") &&
                                   (startsWith(node, "title", prefix) ||
                                    startsWith(node, "description", prefix));
                        })
                        .empty();
        };
        return waitFor(
            [&] {
                if (!statusMenuClosed())
                    return false;
                control({"statusbar", "click", "0", "left"});
                if (!waitFor([&] { return statusMenuOpen(); }, programTimeout, std::chrono::milliseconds(50)))
                    return false;
                const bool shown = waitFor(shows, std::chrono::seconds(2), std::chrono::milliseconds(50));
                control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
                return shown;
            },
            programTimeout, std::chrono::milliseconds(50));
    }
};

// Edits from outside that leave no usable document keep the last good one in force and say so on
// the configuration card and in the status menu, until the file is good again.
TEST_F(ShellOutsideEdit, AnUnusableEditIsShownOnTheCardAndInTheStatusMenu) {
    startLoaded();
    ASSERT_TRUE(openPage("settings", "config.folder"));
    const auto good = Base::Files::readAll(document());
    const auto write = [&](const std::string &bytes) { Base::Files::writeAtomically(document(), bytes); };
    const std::vector<std::pair<const char *, std::function<void()>>> edits{
        {"truncated", [&] { write(good.substr(0, good.size() / 2)); }},
        {"NaN", [&] { write(R"({"schemaVersion": 3, "input": {"speed": NaN}})"); }},
        {"invalid UTF-8", [&] { write("{\"schemaVersion\": 3, \"$schema\": \"\xff\xfe\"}"); }},
        {"a folder",
         [&] {
             fs::remove(document());
             fs::create_directory(document());
         }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        EXPECT_TRUE(cardShows([](const std::string &shown) { return shown.starts_with(unusable); }))
            << controls().find("config.error").value_or(Json::object()).dump();
        EXPECT_TRUE(statusMenuShows(unusable));
        fs::remove_all(document());
        write(good);
        EXPECT_TRUE(cardShows([](const std::string &shown) { return shown.empty(); }));
    }
    EXPECT_EQ(Base::Files::readAll(document()), good);
}

// A change refused while the file holds an unusable edit bounces back where it was made, in the
// status menu or on a page, and the window says why above the page until the file is good again.
TEST_F(ShellOutsideEdit, AChangeRefusedForAnUnusableEditIsToldUntilTheFileIsGoodAgain) {
    startLoaded();
    ASSERT_TRUE(openPage("keyboard", "keyboard.customRules"));
    const auto good = Base::Files::readAll(document());
    auto outOfRange = Json::parse(good);
    outOfRange["input"]["speed"] = 9;
    const auto customRules = controls().value("keyboard.customRules");
    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"the status menu's 鼠标", [&] { chooseInStatusMenu("鼠标"); }},
        {"the keyboard page's switch", [&] { ASSERT_TRUE(clickOn("keyboard.customRules")); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        Base::Files::writeAtomically(document(), outOfRange.dump(2));
        ASSERT_TRUE(statusMenuShows(unusable));
        change();
        EXPECT_TRUE(lineShows("window.error", [](const std::string &shown) {
            return shown.starts_with(refused);
        })) << controls().find("window.error").value_or(Json::object()).dump();
        EXPECT_EQ(controls().value("keyboard.customRules"), customRules) << "the switch bounced back";
        EXPECT_TRUE(statusMenuShows(refused));
        Base::Files::writeAtomically(document(), good);
        EXPECT_TRUE(lineShows("window.error", [](const std::string &shown) { return shown.empty(); }));
    }
    EXPECT_EQ(Base::Files::readAll(document()), good);
}

// An outside edit the program cannot use is told above every page, on the settings page by the
// configuration card, and whole in one row of the status menu however long it is; all of it goes
// once the file is good again. The edit is made as soon as the start's reading is done, before the
// file is watched: a change made then must not be missed.
TEST_F(ShellOutsideEdit, AnUnusableEditIsToldOnEveryPageAndWholeInTheStatusMenu) {
    startLoaded();
    const auto good = Base::Files::readAll(document());
    auto unknownVersion = Json::parse(good);
    unknownVersion["schemaVersion"] = 99;
    Base::Files::writeAtomically(document(), unknownVersion.dump(2));
    ASSERT_TRUE(statusMenuShows(unusable)) << controls().find("window.error").value_or(Json::object()).dump();
    const std::vector<std::pair<const char *, const char *>> pages{{"keyboard", "keyboard.customRules"},
                                                                   {"mouse", "mouse.section.gestures"},
                                                                   {"trackpad", "trackpad.addMapping"},
                                                                   {"inputTest", "fn.start"}};
    std::string message;
    for (const auto &[module, shown] : pages) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(openPage(module, shown));
        EXPECT_TRUE(lineShows("window.error", [&](const std::string &line) {
            message = line;
            return line.starts_with(unusable);
        })) << message;
    }
    ASSERT_TRUE(openPage("settings", "config.folder"));
    EXPECT_TRUE(cardShows([&](const std::string &shown) { return shown == message; }));
    // One row, which Accessibility reads whole, however long the message.
    EXPECT_EQ(statusMenuLines(), std::vector<std::string>{message});
    Base::Files::writeAtomically(document(), good);
    EXPECT_TRUE(cardShows([](const std::string &shown) { return shown.empty(); }));
    ASSERT_TRUE(openPage("keyboard", "keyboard.customRules"));
    EXPECT_TRUE(lineShows("window.error", [](const std::string &line) { return line.empty(); }));
    EXPECT_TRUE(statusMenuLines().empty());
}

} // namespace
