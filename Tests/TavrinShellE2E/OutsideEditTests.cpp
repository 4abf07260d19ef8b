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

class ShellOutsideEdit : public SettingsWindow {
protected:
    fs::path document() { return dataFolder() / "tavrin.json"; }
    static bool startsWith(const Json &node, const char *key, const std::string &prefix) {
        return node.value(key, std::string()).starts_with(prefix);
    }
    // The configuration card's error line, as the window's tree gives it.
    bool cardShows(const std::function<bool(const std::string &)> &wanted) {
        return waitFor(
            [&] {
                return wanted(controls().find("config.error").value_or(Json::object()).value("value", ""));
            },
            programTimeout, std::chrono::milliseconds(50));
    }
    // The status menu opened from its item, a row of it showing the message, and closed again.
    bool statusMenuShowsUnusable() {
        control({"statusbar", "click", "0", "left"});
        const bool shown = waitFor(
            [&] {
                return !controls()
                            .findAll([](const Json &node) {
                                return node.value("identifier", std::string()) != "config.error" &&
                                       (startsWith(node, "title", unusable) ||
                                        startsWith(node, "description", unusable));
                            })
                            .empty();
            },
            programTimeout, std::chrono::milliseconds(50));
        control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
        return shown;
    }
};

// Edits from outside that leave no usable document keep the last good one in force and say so on
// the configuration card and in the status menu, until the file is good again.
TEST_F(ShellOutsideEdit, AnUnusableEditIsShownOnTheCardAndInTheStatusMenu) {
    startProgram();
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
        EXPECT_TRUE(statusMenuShowsUnusable());
        fs::remove_all(document());
        write(good);
        EXPECT_TRUE(cardShows([](const std::string &shown) { return shown.empty(); }));
    }
    EXPECT_EQ(Base::Files::readAll(document()), good);
}

} // namespace
