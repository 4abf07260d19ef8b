#include "ProgramSession.h"

#include "SystemValues/KeyCodes.h"

#include "OmbriskWidgets/PixelProbes.h"

#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace StatusMenuTests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using OmbriskTests::distance;
using OmbriskTests::over;

// The theme's window colours and the default palette (terracotta).
const QColor lightWindow(0xEC, 0xEC, 0xEC), darkWindow(0x32, 0x32, 0x32);
const QColor terracotta = QColor::fromRgbF(0.706f, 0.357f, 0.263f);

class ShellStatusMenu : public ProgramSession {
protected:
    // The program's open popover menu: its frame, none while closed.
    std::optional<QRect> popover(pid_t pid) {
        for (const auto &window : control({"window", "list"}))
            if (window["ownerPid"] == pid && window["level"] == 101 && window["visible"] == true) {
                const auto &f = window["frame"];
                return QRect(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
            }
        return std::nullopt;
    }
    QRect openByClicking(pid_t pid, const char *button) {
        control({"statusbar", "click", "0", button});
        std::optional<QRect> frame;
        EXPECT_TRUE(waitFor([&] { return (frame = popover(pid)).has_value(); }, programTimeout));
        return frame.value_or(QRect());
    }
    void press(std::uint16_t key) { control({"key", "press", std::to_string(key)}); }
    void commandKey(std::uint16_t key) {
        control({"key", "down", std::to_string(KeyCode::Command)});
        press(key);
        control({"key", "up", std::to_string(KeyCode::Command)});
    }
    QImage screen() { return QImage(QString::fromStdString(screenshot(SIMDESK_VIEWER).string())); }
    // Waits until the pixel shows `expected` (a few frames may pass before a change is drawn).
    bool shows(QPoint at, const QColor &expected, int tolerance = 3) {
        return waitFor([&] { return distance(screen().pixelColor(at), expected) <= tolerance; },
                       programTimeout);
    }
    // The master switch as the saved file holds it; none while the file cannot be read.
    std::optional<bool> inputEnabled() {
        std::ifstream file(dataFolder() / "tavrin.json");
        const Json saved = Json::parse(file, nullptr, false);
        if (!saved.is_object() || !saved.contains("input"))
            return std::nullopt;
        return saved["input"].value("enabled", false);
    }
};

// The status item opens its menu as the kit's popover under itself: seven rows and a separator on
// the appearance's window colour, the switched-on modules checked in the palette; the keyboard
// moves a palette-tinted selection and Return runs the chosen row after closing; Escape and a
// click outside close it; in dark the popover follows the system.
TEST_F(ShellStatusMenu, TheStatusItemOpensAKitPopoverDrivenByTheKeyboard) {
    auto &program = startAndWait();
    const auto item = statusItemsOf(program.pid()).at(0)["frame"];
    const QRect frame = openByClicking(program.pid(), "left");
    EXPECT_EQ(frame.top(), item[1].get<int>() + item[3].get<int>()) << "right under the item";
    EXPECT_EQ(frame.size(), QSize(240, 8 + 7 * 34 + 12 + 8));
    const auto row = [&](int index, int x, int y) {
        return frame.topLeft() + QPoint(8 + x, 8 + index * 34 + y);
    };
    EXPECT_TRUE(shows(frame.topLeft() + QPoint(120, 3), lightWindow));
    const QImage closedUp = screen();
    bool checked = false;
    for (int y = 9; y < 25 && !checked; ++y)
        for (int x = 10; x < 25 && !checked; ++x)
            checked = distance(closedUp.pixelColor(row(2, x, y)), terracotta) <= 40; // "键盘"
    EXPECT_TRUE(checked) << "the keyboard module's check mark in the palette";

    press(KeyCode::DownArrow);
    press(KeyCode::DownArrow); // "暂停 / 恢复映射"
    EXPECT_TRUE(shows(row(1, 210, 17), over(lightWindow, terracotta, 0.14)));
    // The row acts once the configuration folder answered: a change before is refused.
    ASSERT_TRUE(waitFor([&] { return configurationLoaded(); }, programTimeout));
    EXPECT_EQ(inputEnabled(), true);
    press(KeyCode::Return);
    EXPECT_TRUE(waitFor([&] { return !popover(program.pid()); }, programTimeout));
    EXPECT_TRUE(waitFor([&] { return inputEnabled() == false; }, programTimeout)) << "the chosen row ran";

    openByClicking(program.pid(), "right");
    press(KeyCode::Escape);
    EXPECT_TRUE(waitFor([&] { return !popover(program.pid()); }, programTimeout));

    openByClicking(program.pid(), "left");
    control({"mouse", "move", "600", "600"});
    control({"mouse", "click", "left"});
    EXPECT_TRUE(waitFor([&] { return !popover(program.pid()); }, programTimeout)) << "a click outside";

    control({"settings", "set", "appearance", "dark"});
    const QRect dark = openByClicking(program.pid(), "left");
    EXPECT_TRUE(shows(dark.topLeft() + QPoint(120, 3), darkWindow));
    press(KeyCode::DownArrow);
    EXPECT_TRUE(shows(dark.topLeft() + QPoint(8 + 210, 8 + 17), over(darkWindow, terracotta, 0.14)));
    press(KeyCode::Escape);
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// Without a pointer: the status item reads as a menu-bar item titled "Tavrin" that an Accessibility
// press opens, and Control-F8 then Return opens it from the keyboard, where the rows are chosen as
// after a click.
TEST_F(ShellStatusMenu, TheStatusItemOpensByAccessibilityAndByControlF8) {
    auto &program = startAndWait();
    const std::string pid = std::to_string(program.pid());
    Json found;
    ASSERT_TRUE(waitFor(
        [&] {
            found = control({"ax", "find", pid, "--title", "Tavrin", "--role", "AXMenuBarItem"});
            return !found.empty() && found.back().value("subrole", "") == "AXMenuExtra";
        },
        programTimeout))
        << found.dump();
    control({"ax", "press", pid, "--element", found.back()["element"]});
    EXPECT_TRUE(waitFor([&] { return popover(program.pid()).has_value(); }, programTimeout));
    press(KeyCode::Escape);
    ASSERT_TRUE(waitFor([&] { return !popover(program.pid()); }, programTimeout));

    control({"key", "down", std::to_string(KeyCode::Control)});
    press(KeyCode::F8);
    control({"key", "up", std::to_string(KeyCode::Control)});
    press(KeyCode::Return);
    ASSERT_TRUE(waitFor([&] { return popover(program.pid()).has_value(); }, programTimeout));
    press(KeyCode::DownArrow);
    press(KeyCode::DownArrow); // "暂停 / 恢复映射"
    ASSERT_TRUE(waitFor([&] { return configurationLoaded(); }, programTimeout));
    press(KeyCode::Return);
    EXPECT_TRUE(waitFor([&] { return inputEnabled() == false; }, programTimeout)) << "the chosen row ran";
    control({"quit", pid});
    EXPECT_TRUE(endsCleanly(program));
}

// The main menu has the standard Edit and Window menus, and Command-W closes the key window.
TEST_F(ShellStatusMenu, TheWindowMenusCommandWClosesTheKeyWindow) {
    auto &program = startAndWait();
    EXPECT_EQ(control({"menubar"})["titles"], Json::array({"Tavrin", "编辑", "窗口"}));
    control({"activate", std::to_string(program.pid())});
    ASSERT_TRUE(
        waitFor([&] { return mainWindow(program.pid()).value_or(Json())["key"] == true; }, programTimeout));
    control({"key", "down", std::to_string(KeyCode::Command)});
    control({"key", "press", std::to_string(KeyCode::W)});
    control({"key", "up", std::to_string(KeyCode::Command)});
    EXPECT_TRUE(waitFor([&] { return !mainWindow(program.pid()); }, programTimeout));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// With its window closed by Command-W the program is still in front and its menu bar still takes
// key equivalents: Command-, brings the window back on the settings page.
TEST_F(ShellStatusMenu, CommandCommaReopensTheClosedWindowOnTheSettingsPage) {
    auto &program = startAndWait();
    control({"activate", std::to_string(program.pid())});
    ASSERT_TRUE(
        waitFor([&] { return mainWindow(program.pid()).value_or(Json())["key"] == true; }, programTimeout));
    commandKey(KeyCode::W);
    ASSERT_TRUE(waitFor([&] { return !mainWindow(program.pid()); }, programTimeout));
    EXPECT_EQ(control({"front"}).value("pid", 0), program.pid()) << "the program stays in front";
    commandKey(KeyCode::Comma);
    ASSERT_TRUE(waitFor([&] { return mainWindow(program.pid()).has_value(); }, programTimeout));
    TestSupport::ProgramControls controls(session(), program.pid());
    EXPECT_TRUE(
        controls.waitUntil("sidebar.settings", [](const Json &row) { return row.value("selected", false); }));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

} // namespace

} // namespace StatusMenuTests
