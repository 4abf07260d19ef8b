#include "SettingsWindow.h"

#include "OmbriskWidgets/PixelProbes.h"
#include "PrivacyPaneLayout.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"
#include "SystemValues/KeyCodes.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using Json = nlohmann::json;
using TestSupport::ProgramControls;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *bundleId = "com.orvane.tavrin";
constexpr const char *accessibilitySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char *loginItemsSettings =
    "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

// The program's window driven through its own controls: found in its Accessibility tree, clicked
// at their centres with the session's mouse, read back through the tree and the desktop's tools.
class ShellWindowControls : public SettingsWindow {
protected:
    pid_t startWithControls() {
        startProgram();
        controls = std::make_unique<ProgramControls>(session(), program);
        EXPECT_TRUE(controls->waitFor("sidebar.settings", programTimeout));
        return program;
    }
    // A program that is untrusted never listens: it is started without waiting for its taps.
    pid_t startUntrusted() {
        control({"trust", "revoke", bundleId});
        started = &startAndWait();
        program = started->pid();
        controls = std::make_unique<ProgramControls>(session(), program);
        EXPECT_TRUE(controls->waitFor("banner", programTimeout));
        return program;
    }
    void follow(pid_t pid) {
        program = pid;
        controls = std::make_unique<ProgramControls>(session(), program);
    }

    static std::optional<QPoint> centreOf(const Json &node) {
        if (!node.contains("frame"))
            return std::nullopt;
        const Json &f = node["frame"];
        return QPoint(int(f["x"].get<double>() + f["width"].get<double>() / 2),
                      int(f["y"].get<double>() + f["height"].get<double>() / 2));
    }
    void clickOnScreen(QPoint at) {
        control({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
        control({"mouse", "click", "left"});
    }
    // The centre of the control `find` gives, scrolled into the window first as a person scrolls
    // the page under the pointer; none when there is no such control.
    std::optional<QPoint> revealed(const std::function<std::optional<Json>()> &find) {
        const auto window = mainWindow(program);
        if (!window)
            return std::nullopt;
        const Json &f = (*window)["frame"];
        const QRect area(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
        // Clear of the header above and the window's edge below.
        const QRect visible = area.adjusted(0, 60, 0, -20);
        const QPoint page(area.left() + (area.width() + 218) / 2, area.center().y());
        int lines = -3;
        for (int step = 0; step < 40; ++step) {
            const auto centre = settledCentre(find);
            if (!centre || visible.contains(*centre))
                return centre;
            const int distance = std::abs(centre->y() - visible.center().y());
            control({"mouse", "move", std::to_string(page.x()), std::to_string(page.y())});
            control({"scroll", "lines", std::to_string(lines)});
            std::optional<QPoint> moved;
            waitFor([&] {
                const auto now = find();
                moved = now ? centreOf(*now) : std::nullopt;
                return moved != centre;
            });
            if (moved && std::abs(moved->y() - visible.center().y()) > distance)
                lines = -lines;
        }
        return std::nullopt;
    }
    // Its centre once it holds still: a smooth scroll moves the page for a while after the wheel.
    std::optional<QPoint> settledCentre(const std::function<std::optional<Json>()> &find) {
        std::optional<QPoint> centre;
        int unchanged = 0;
        waitFor(
            [&] {
                const auto node = find();
                const auto now = node ? centreOf(*node) : std::nullopt;
                unchanged = now == centre ? unchanged + 1 : 0;
                centre = now;
                return unchanged >= 2;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(50));
        return centre;
    }
    void click(const std::function<std::optional<Json>()> &find, const std::string &what) {
        const auto centre = revealed(find);
        ASSERT_TRUE(centre.has_value()) << what;
        clickOnScreen(*centre);
    }
    // A click at the centre of the control with that identifier, as a person's.
    void click(const std::string &identifier) {
        click([&] { return controls->find(identifier); }, identifier);
    }
    // The first control of that role titled `title` (a switch's title is its accessible name).
    std::optional<Json> titled(const char *role, const std::string &title) {
        const Json found = controls->findAll([&](const Json &node) {
            return node.value("role", std::string()) == role && node.value("title", std::string()) == title;
        });
        return found.empty() ? std::nullopt : std::optional<Json>(found.front());
    }
    std::optional<Json> button(const std::string &title) { return titled("AXButton", title); }
    // A switch reads as a check box.
    std::optional<Json> toggle(const std::string &title) { return titled("AXCheckBox", title); }
    std::string switchValue(const std::string &title) {
        const auto node = toggle(title);
        if (!node || !node->contains("value"))
            return {};
        const Json &value = node->at("value");
        return value.is_number() ? std::to_string(value.get<long long>()) : value.dump();
    }
    // Whether some control shows `text` as its value or title.
    bool shows(const std::string &text) {
        return !controls
                    ->findAll([&](const Json &node) {
                        return node.value("title", std::string()) == text ||
                               node.value("value", Json()) == text;
                    })
                    .empty();
    }
    void openSettingsPage() {
        click("sidebar.settings");
        ASSERT_TRUE(
            waitFor([&] { return controls->findTitled("Tavrin  /  设置").has_value(); }, programTimeout));
    }
    bool opened(const std::string &url, pid_t by) {
        for (const auto &entry : control({"opens"}))
            if (entry["url"] == url && entry["pid"] == by)
                return true;
        return false;
    }
    // The running copies of the program, by process id.
    std::vector<pid_t> runningCopies() {
        std::vector<pid_t> pids;
        for (const auto &app : control({"apps"}))
            if (app.value("bundleId", std::string()) == bundleId)
                pids.push_back(app["pid"].get<pid_t>());
        return pids;
    }
    std::vector<std::uint64_t> tapIds() {
        std::vector<std::uint64_t> ids;
        for (const auto &tap : tapsOf(program))
            ids.push_back(tap["eventTapID"]);
        return ids;
    }

    // The System Settings stand-in's Accessibility pane on screen, null when it is not there.
    Json privacyPane() {
        for (const auto &w : control({"window", "list"}))
            if (w.value("title", std::string()) == "隐私与安全性" && w.value("visible", false))
                return w;
        return Json();
    }
    // The pane opened by the program, then System Settings quit as a person quits it before going
    // back (a closed window could come back with the address the settings are still being handed).
    void closePrivacyPaneOpenedBy(pid_t pid) {
        EXPECT_TRUE(waitFor([&] { return opened(accessibilitySettings, pid); }, programTimeout))
            << control({"opens"});
        ASSERT_TRUE(waitFor([&] { return privacyPane().is_object(); }, programTimeout))
            << control({"window", "list"});
        control({"quit", "com.apple.systempreferences"});
        ASSERT_TRUE(waitFor(
            [&] { return control({"apps"}).dump().find("com.apple.systempreferences") == std::string::npos; },
            programTimeout));
        EXPECT_TRUE(privacyPane().is_null());
        control({"activate", bundleId});
    }

    // The running System Settings stand-in.
    pid_t systemSettings() {
        for (const auto &app : control({"apps"}))
            if (app.value("bundleId", std::string()) == "com.apple.systempreferences")
                return app["pid"].get<pid_t>();
        return 0;
    }
    // A key pressed with the modifiers held (their keys down around it, as a person types them).
    void pressKey(std::uint16_t key, std::uint64_t modifiers = 0) {
        const bool command = modifiers & SystemValues::EventFlag::Command;
        if (command)
            control({"key", "down", std::to_string(KeyCode::Command)});
        control({"key", "press", std::to_string(key)});
        if (command)
            control({"key", "up", std::to_string(KeyCode::Command)});
    }

    // Ends through the termination path (status 0) and is reaped, as the system reaps an
    // application: the fixed restart waits until the old process is gone.
    bool startedCopyEnds() { return started && endsCleanly(*started); }

    std::unique_ptr<ProgramControls> controls;
    TestSupport::SessionProcess *started = nullptr;
};

class ShellPermissionViews : public ShellWindowControls {};

// Without trust the banner gives the first form's texts and remedies: "开启辅助功能" asks the
// workspace for the Accessibility settings and "重启 Tavrin" starts a new copy through the fixed
// restart once the old one is gone. Trusted but with the taps refused, the banner turns to its
// second form; "重试" once the taps can be made leaves every tap installed and the banner gone.
TEST_F(ShellPermissionViews, TheBannerOffersEachRemedyForWhatIsMissing) {
    const pid_t first = startUntrusted();
    EXPECT_EQ(controls->value("banner.title"), "辅助功能尚未生效，键盘映射无法工作。");
    EXPECT_EQ(controls->value("banner.detail"), "系统中已开启时，请移除旧 Tavrin，再添加当前版本一次。");
    EXPECT_EQ(controls->title("banner.openSettings"), "开启辅助功能");
    EXPECT_EQ(controls->title("banner.restart"), "重启 Tavrin");
    EXPECT_FALSE(controls->find("banner.retry").has_value());

    click("banner.openSettings");
    closePrivacyPaneOpenedBy(first);

    click("banner.restart");
    EXPECT_TRUE(startedCopyEnds());
    pid_t second = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto pids = runningCopies();
            second = pids.size() == 1 && pids.front() != first ? pids.front() : 0;
            return second != 0;
        },
        programTimeout))
        << control({"apps"});
    follow(second);
    ASSERT_TRUE(waitFor([&] { return mainWindow(second).has_value(); }, programTimeout));
    ASSERT_TRUE(controls->waitFor("banner", programTimeout));

    control({"tap", "fail-create", bundleId, "100000"});
    control({"trust", "grant", bundleId});
    ASSERT_TRUE(controls->waitUntil(
        "banner.title",
        [](const Json &node) { return node.value("value", Json()) == "权限已授予，输入监听尚未就绪。"; },
        programTimeout));
    EXPECT_EQ(controls->value("banner.detail"), "请重试连接；仍未生效时重新启动 Tavrin。");
    EXPECT_EQ(controls->title("banner.retry"), "重试");
    EXPECT_EQ(controls->title("banner.restart"), "重启 Tavrin");
    EXPECT_FALSE(controls->find("banner.openSettings").has_value());

    control({"tap", "fail-create", bundleId, "0"});
    // The program's own periodic check makes the taps as soon as they can be made, and takes the
    // banner away; on a busy machine it can come before the press. The banner is then gone and a
    // click at its place would land on the page below, so the press goes to the button itself, and
    // when it finds no button the check must already have done what "重试" does.
    if (const int pressed = controls->press("banner.retry"); pressed != 0) {
        EXPECT_TRUE(tapsOf(second).size() == 2 && !controls->find("banner").has_value())
            << "重试 could not be pressed (" << pressed << ") with the banner still up";
    }
    EXPECT_TRUE(waitFor([&] { return tapsOf(second).size() == 2; }, programTimeout)) << tapsOf(second).dump();
    EXPECT_TRUE(waitFor([&] { return !controls->find("banner").has_value(); }, programTimeout));
}

// "开启辅助功能" puts the session's Privacy & Security pane in front with the program listed and
// its switch off; the switch, clicked as a person clicks it, grants trust and the banner leaves.
TEST_F(ShellPermissionViews, TheOpenedPrivacyPaneListsTheProgramAndItsSwitchGrantsTrust) {
    namespace Layout = SimDesktopApps::PrivacyPaneLayout;
    const pid_t pid = startUntrusted();
    click("banner.openSettings");
    Json pane;
    ASSERT_TRUE(waitFor([&] { return (pane = privacyPane()).is_object(); }, programTimeout))
        << control({"window", "list"});
    const QPoint track(pane["frame"][0].get<int>() + int(Layout::switchCentreX),
                       pane["frame"][1].get<int>() + int(Layout::rowCentreY(0)));
    // Left of the switch's middle: the knob (white) while off, the green track once on; right of
    // it the grey track while off. Nothing is drawn there when no row lists the program.
    const auto switchShows = [&](bool on) {
        const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
        if (screen.isNull())
            return false;
        const double scale = screen.width() / control({"displays"}).at(0)["frame"][2].get<double>();
        const QColor left = screen.pixelColor((track - QPoint(12, 0)) * scale);
        const QColor right = screen.pixelColor((track + QPoint(12, 0)) * scale);
        const bool green = left.green() > left.red() + 60 && left.green() > left.blue() + 40;
        const bool offTrack = left.lightness() > 240 && right.lightness() > 180 && right.lightness() < 230;
        return on ? green : offTrack;
    };
    ASSERT_TRUE(waitFor([&] { return switchShows(false); }, programTimeout))
        << "the program's row, switched off";
    EXPECT_EQ(control({"trust", "check", std::to_string(pid)})["trusted"], false);

    clickOnScreen(track);
    EXPECT_TRUE(waitFor(
        [&] {
            return control({"trust", "check", std::to_string(pid)})["trusted"] == true;
        },
        programTimeout));
    EXPECT_TRUE(waitFor([&] { return switchShows(true); }, programTimeout)) << "the switch turned on";
    EXPECT_TRUE(waitFor([&] { return !controls->find("banner").has_value(); }, programTimeout));
}

// Accessibility alone: "开启辅助功能" pressed, the pane reads the program's row and its switch by
// title; a press on the switch grants trust exactly as the pointer does, and the switch then reads 1.
TEST_F(ShellPermissionViews, ThePrivacyPaneGrantsTrustByAccessibilityAlone) {
    const pid_t pid = startUntrusted();
    ASSERT_EQ(controls->press("banner.openSettings"), 0);
    ASSERT_TRUE(waitFor([&] { return privacyPane().is_object(); }, programTimeout))
        << control({"window", "list"});
    ProgramControls pane(session(), systemSettings());
    const auto row = [&] {
        return pane.findAll([](const Json &n) { return n.value("role", "") == "AXRow"; });
    };
    ASSERT_TRUE(waitFor([&] { return row().size() == 1; }, programTimeout)) << pane.tree().dump();
    EXPECT_EQ(row()[0].value("title", ""), "Tavrin");
    const auto toggle = [&] {
        return pane.findAll([](const Json &n) {
            return n.value("role", "") == "AXCheckBox" && n.value("title", "") == "Tavrin";
        });
    };
    ASSERT_EQ(toggle().size(), 1u) << pane.tree().dump();
    EXPECT_EQ(toggle()[0]["value"], 0);
    EXPECT_EQ(toggle()[0].value("subrole", ""), "AXSwitch");

    EXPECT_EQ(pane.pressNode(toggle()[0]), 0);
    EXPECT_EQ(control({"trust", "check", std::to_string(pid)})["trusted"], true);
    EXPECT_EQ(toggle()[0]["value"], 1);
    EXPECT_TRUE(waitFor([&] { return !controls->find("banner").has_value(); }, programTimeout));
}

// Keys alone: Tab reaches "开启辅助功能" in the program and Space opens the pane in front; there
// Tab reaches the switch (its row then reads selected) and Space grants trust; Command-W closes the
// pane's window and Command-Q quits System Settings, as in every application, and Command-Tab
// switches between the pane and the program.
TEST_F(ShellPermissionViews, ThePrivacyPaneGrantsTrustByKeysAlone) {
    const pid_t pid = startUntrusted();
    control({"activate", bundleId});
    const auto focusedOn = [&](const char *identifier) {
        const auto focused = controls->focused();
        return focused && focused->value("identifier", "") == identifier;
    };
    for (int tabs = 0; tabs < 40 && !focusedOn("banner.openSettings"); ++tabs) {
        pressKey(KeyCode::Tab);
        waitFor([&] { return controls->focused().has_value(); });
    }
    ASSERT_TRUE(focusedOn("banner.openSettings"));
    pressKey(KeyCode::Space);
    ASSERT_TRUE(waitFor([&] { return privacyPane().is_object(); }, programTimeout))
        << control({"window", "list"});
    ASSERT_TRUE(
        waitFor([&] { return control({"front"}).value("bundleId", "") == "com.apple.systempreferences"; },
                programTimeout));
    ProgramControls pane(session(), systemSettings());
    const auto selectedRows = [&] {
        return pane.findAll(
            [](const Json &n) { return n.value("role", "") == "AXRow" && n.value("selected", false); });
    };
    ASSERT_TRUE(waitFor(
        [&] { return !pane.findAll([](const Json &n) { return n.value("role", "") == "AXRow"; }).empty(); },
        programTimeout));
    EXPECT_TRUE(selectedRows().empty()) << "nothing has the focus before a key moved it";
    pressKey(KeyCode::Tab);
    ASSERT_TRUE(waitFor([&] { return selectedRows().size() == 1; }));
    EXPECT_EQ(selectedRows()[0].value("title", ""), "Tavrin");
    pressKey(KeyCode::Space);
    EXPECT_TRUE(waitFor(
        [&] {
            return control({"trust", "check", std::to_string(pid)})["trusted"] == true;
        },
        programTimeout));

    // The desktop's Command-Tab goes back to the program and forth again.
    control({"config", "set", "systemSwitcher", "true"});
    const auto frontBundle = [&] { return control({"front"}).value("bundleId", ""); };
    pressKey(KeyCode::Tab, SystemValues::EventFlag::Command);
    EXPECT_TRUE(waitFor([&] { return frontBundle() == bundleId; }, programTimeout)) << frontBundle();
    pressKey(KeyCode::Tab, SystemValues::EventFlag::Command);
    EXPECT_TRUE(waitFor([&] { return frontBundle() == "com.apple.systempreferences"; }, programTimeout));

    pressKey(KeyCode::W, SystemValues::EventFlag::Command);
    EXPECT_TRUE(waitFor([&] { return privacyPane().is_null(); }, programTimeout));
    control({"open", accessibilitySettings});
    ASSERT_TRUE(waitFor([&] { return privacyPane().is_object(); }, programTimeout));
    pressKey(KeyCode::Q, SystemValues::EventFlag::Command);
    EXPECT_TRUE(waitFor(
        [&] { return control({"apps"}).dump().find("com.apple.systempreferences") == std::string::npos; },
        programTimeout));
}

// The settings page shows the card instead of the banner: untrusted, it reads "未授权" with both
// listeners "未就绪" and "系统设置" opens the Accessibility settings; trusted, it reads "已授权"
// and "已就绪" twice, "重新连接" makes every tap anew, and its "重启 Tavrin" restarts the program.
TEST_F(ShellPermissionViews, TheCardReadsTheStateAndReconnectsAndRestarts) {
    const pid_t first = startUntrusted();
    openSettingsPage();
    EXPECT_TRUE(waitFor([&] { return !controls->find("banner").has_value(); }, programTimeout));
    ASSERT_TRUE(controls->waitFor("permissionCard.trust", programTimeout));
    EXPECT_EQ(controls->value("permissionCard.trust"), "未授权");
    EXPECT_FALSE(controls->find("permissionCard.status").has_value()); // collapsed at first
    click("permissionCard.diagnostics");
    ASSERT_TRUE(controls->waitFor("permissionCard.status", programTimeout));
    EXPECT_EQ(controls->value("permissionCard.status"), "键盘监听：未就绪 · 鼠标监听：未就绪");
    EXPECT_EQ(controls->title("permissionCard.reconnect"), "重新连接");
    EXPECT_EQ(controls->title("permissionCard.restart"), "重启 Tavrin");
    EXPECT_TRUE(shows("已授权但映射无响应时，先重连，再尝试重启。"));

    click("permissionCard.systemSettings");
    closePrivacyPaneOpenedBy(first);

    control({"trust", "grant", bundleId});
    EXPECT_TRUE(controls->waitUntil(
        "permissionCard.status",
        [](const Json &node) { return node.value("value", Json()) == "键盘监听：已就绪 · 鼠标监听：已就绪"; },
        programTimeout));
    EXPECT_EQ(controls->value("permissionCard.trust"), "已授权");
    ASSERT_TRUE(waitFor([&] { return tapIds().size() == 2; }, programTimeout));

    const auto before = tapIds();
    click("permissionCard.reconnect");
    EXPECT_TRUE(waitFor(
        [&] {
            const auto now = tapIds();
            return now.size() == 2 && now[0] != before[0] && now[1] != before[1] && now[0] != before[1] &&
                   now[1] != before[0];
        },
        programTimeout))
        << tapsOf(program).dump();

    click("permissionCard.restart");
    EXPECT_TRUE(startedCopyEnds());
    EXPECT_TRUE(waitFor(
        [&] {
            const auto pids = runningCopies();
            return pids.size() == 1 && pids.front() != first;
        },
        programTimeout))
        << control({"apps"});
}

class ShellVisibility : public ShellWindowControls {
protected:
    std::optional<Json> application() {
        for (const auto &app : control({"apps"}))
            if (app["pid"] == program)
                return app;
        return std::nullopt;
    }
    bool hasDockTile() {
        for (const auto &tile : control({"dock", "tiles"}))
            if (tile["pid"] == program)
                return true;
        return false;
    }
    Json storedVisibility(const char *key) { return control({"defaults", "read", bundleId, key}); }
    std::string loginStatus() {
        return control({"login-items", "list"}).value(bundleId, std::string("notRegistered"));
    }
    // Flips the switch titled `title` with a click at its centre and waits for its new value.
    void flip(const std::string &title) {
        const std::string before = switchValue(title);
        click([&] { return toggle(title); }, title);
        ASSERT_TRUE(waitFor([&] { return switchValue(title) != before; }, programTimeout)) << title;
    }
};

// The general page's Dock and menu-bar switches reach the desktop at once: the Dock tile comes
// and goes with the activation policy, the status item with its switch (a fresh item each time it
// comes back), both keys are stored on every change, and with both hidden the program keeps
// running, says how to come back, and launching it again from Applications shows its window.
TEST_F(ShellVisibility, TheSwitchesShowAndHideTheDockTileAndTheStatusItem) {
    startWithControls();
    ASSERT_TRUE(hasDockTile());
    ASSERT_EQ(statusItemsOf(program).size(), 1u);
    const auto firstItem = statusItemsOf(program)[0]["itemId"];
    openSettingsPage();
    const std::string dock = "在 Dock 中显示", menuBar = "在菜单栏中显示";
    EXPECT_EQ(switchValue(dock), "1");
    EXPECT_EQ(switchValue(menuBar), "1");

    flip(dock);
    EXPECT_TRUE(waitFor([&] { return !hasDockTile(); }, programTimeout));
    EXPECT_EQ(application().value_or(Json())["activationPolicy"], 1);
    EXPECT_EQ(statusItemsOf(program).size(), 1u);

    flip(menuBar);
    EXPECT_TRUE(waitFor([&] { return statusItemsOf(program).empty(); }, programTimeout));
    EXPECT_TRUE(waitFor(
        [&] { return shows("两个入口均已隐藏。需要重新打开设置时，请在“应用程序”中再次打开 Tavrin。"); }));
    EXPECT_EQ(storedVisibility("showsDockIcon"), false);
    EXPECT_EQ(storedVisibility("showsMenuBarIcon"), false);

    // Both hidden: closing the window leaves the program running; opening it again shows it.
    const auto window = mainWindow(program);
    ASSERT_TRUE(window.has_value());
    control({"window", "close", std::to_string((*window)["windowId"].get<std::uint64_t>())});
    ASSERT_TRUE(waitFor([&] { return !mainWindow(program).has_value(); }, programTimeout));
    EXPECT_TRUE(application().has_value());
    control({"launch", (root() / "Applications" / "Tavrin.app").string()});
    EXPECT_TRUE(waitFor([&] { return mainWindow(program).has_value(); }, programTimeout));
    EXPECT_EQ(runningCopies(), std::vector<pid_t>{program});

    flip(menuBar);
    ASSERT_TRUE(waitFor([&] { return statusItemsOf(program).size() == 1; }, programTimeout));
    EXPECT_NE(statusItemsOf(program)[0]["itemId"], firstItem);
    EXPECT_EQ(statusItemsOf(program)[0]["label"], "Tavrin");
    flip(dock);
    EXPECT_TRUE(waitFor([&] { return hasDockTile(); }, programTimeout));
    EXPECT_EQ(storedVisibility("showsDockIcon"), true);
    EXPECT_EQ(storedVisibility("showsMenuBarIcon"), true);
}

// The login-item switch registers and unregisters the program with the system; when the system
// asks for approval it reads on with the approval line and its button to the login-item settings;
// a refused change shows "无法更新登录项…" and the switch what the system reports, and the next
// change clears the sentence.
TEST_F(ShellVisibility, TheLoginItemSwitchFollowsWhatTheSystemReports) {
    startWithControls();
    openSettingsPage();
    const std::string login = "登录时自动启动";
    const std::string refused = "无法更新登录项，请将 Tavrin 放入「应用程序」后重试。";
    EXPECT_EQ(switchValue(login), "0");
    EXPECT_TRUE(shows("让你的输入习惯随时待命"));

    flip(login);
    EXPECT_EQ(loginStatus(), "enabled");
    flip(login);
    EXPECT_EQ(loginStatus(), "notRegistered");

    control({"login-items", "approval", "on"});
    flip(login);
    EXPECT_EQ(loginStatus(), "requiresApproval");
    EXPECT_EQ(switchValue(login), "1");
    ASSERT_TRUE(waitFor([&] { return shows("需要在系统设置中允许"); }, programTimeout));
    click([&] { return button("打开登录项设置"); }, "打开登录项设置");
    EXPECT_TRUE(waitFor([&] { return opened(loginItemsSettings, program); }, programTimeout))
        << control({"opens"});

    control({"login-items", "fail", "unregister", "1"});
    click([&] { return toggle(login); }, login);
    EXPECT_TRUE(waitFor([&] { return shows(refused); }, programTimeout));
    EXPECT_EQ(switchValue(login), "1");
    EXPECT_EQ(loginStatus(), "requiresApproval");

    flip(login);
    EXPECT_EQ(loginStatus(), "notRegistered");
    EXPECT_FALSE(shows(refused));
}

// The default palette, which the brand keeps whatever the palette chosen.
const QColor terracotta = QColor::fromRgbF(0.706f, 0.357f, 0.263f);

double hueDistance(const QColor &a, const QColor &b) {
    const double d = std::abs(a.hsvHueF() - b.hsvHueF());
    return std::min(d, 1 - d);
}

// Choosing a palette on the page leaves the application icon the Dock tile shows as it was: the
// brand keeps its own colour whatever the palette. The status
// item keeps its one template image, which the menu bar draws in its own ink: dark on the light
// strip, light on the dark one, whatever the palette.
TEST_F(ShellVisibility, TheIconFollowsThePaletteAndTheStatusImageTheMenuBar) {
    startWithControls();
    const auto tile = [&] {
        const Json answer = control({"dock", "image", bundleId});
        if (!answer.contains("image") || !answer["image"].is_binary())
            return QImage();
        const auto &bytes = answer["image"].get_binary();
        return QImage::fromData(bytes.data(), int(bytes.size()));
    };
    // A point of the artwork's rounded square, which carries the palette's colour.
    const QPoint body(512, 140);
    ASSERT_TRUE(waitFor([&] { return !tile().isNull(); }, programTimeout));
    EXPECT_LT(hueDistance(tile().pixelColor(body), terracotta), 0.03);
    const Json item = statusItemsOf(program).at(0);
    EXPECT_EQ(item["template"], true);
    EXPECT_EQ(item["hasImage"], true);

    openSettingsPage();
    const auto choice = [&] {
        const Json found = controls->findAll([](const Json &node) {
            return node.value("role", std::string()) == "AXButton" &&
                   node.value("title", std::string()).rfind("海蓝", 0) == 0;
        });
        return found.empty() ? std::nullopt : std::optional<Json>(found.front());
    };
    click(choice, "海蓝");
    // The palette is stored in the same turn that would have replaced the icon.
    EXPECT_TRUE(waitFor([&] {
        try {
            return control({"defaults", "read", bundleId, "appearance.accentPalette"}) == "ocean";
        } catch (const std::exception &) { // not written yet
            return false;
        }
    }));
    EXPECT_LT(hueDistance(tile().pixelColor(body), terracotta), 0.03)
        << tile().pixelColor(body).name().toStdString();
    EXPECT_EQ(statusItemsOf(program).at(0)["imageHash"], item["imageHash"]);

    // The item's darkest and lightest pixels on the strip's own colour, light and dark.
    const Json &f = item["frame"];
    const QRect area(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        int darkest = 255, lightest = 0;
        waitFor([&] {
            const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
            const double scale = screen.width() / control({"displays"}).at(0)["frame"][2].get<double>();
            darkest = 255, lightest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int l = screen.pixelColor(int(x * scale), int(y * scale)).lightness();
                    darkest = std::min(darkest, l), lightest = std::max(lightest, l);
                }
            return dark ? lightest > 200 && darkest < 100 : darkest < 60 && lightest > 150;
        });
        // The glyph's ink against the strip: no palette hue in either.
        EXPECT_TRUE(dark ? lightest > 200 : darkest < 60) << darkest << " " << lightest;
    }
}

class ShellPermissionCaptures : public ShellWindowControls {};

// The window with the banner, light and dark: the banner's band in the palette's tint under the
// header, its buttons in the appearance's colours.
TEST_F(ShellPermissionCaptures, TheBannerInLightAndDark) {
    startUntrusted();
    const auto banner = controls->find("banner");
    ASSERT_TRUE(banner.has_value());
    const auto window = mainWindow(program);
    ASSERT_TRUE(window.has_value());
    const Json &b = (*banner)["frame"];
    const QPoint origin((*window)["frame"][0].get<int>(), (*window)["frame"][1].get<int>());
    const QPoint bannerTop(int(b["x"].get<double>()) + 4, int(b["y"].get<double>()));
    // In the band, left of its symbol; and in the header above it, left of the header's title.
    const QPoint band = bannerTop - origin + QPoint(0, int(b["height"].get<double>() / 2));
    const QPoint header = bannerTop - origin - QPoint(0, 27);
    // Inside the face of "开启辅助功能", above its text.
    const auto button = controls->find("banner.openSettings");
    ASSERT_TRUE(button.has_value());
    const QPoint face =
        QPoint(centreOf(*button).value_or(QPoint()).x(), int((*button)["frame"]["y"].get<double>()) + 3) -
        origin;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QImage image;
        ASSERT_TRUE(waitFor(
            [&] {
                image = capture(dark ? "permission-banner-dark" : "permission-banner-light");
                return !image.isNull() && (lightness(image, header) < 128) == dark;
            },
            programTimeout));
        EXPECT_EQ(image.size(), QSize(1140, 820));
        const QColor canvas = image.pixelColor(header);
        const QColor tint = image.pixelColor(band);
        // The band is the canvas with a touch of the accent: warmer than the canvas above it.
        EXPECT_GT(tint.red() - tint.blue(), canvas.red() - canvas.blue()) << tint.name().toStdString();
        // The buttons take the appearance too (they kept the light one before).
        EXPECT_EQ(lightness(image, face) < 128, dark) << image.pixelColor(face).name().toStdString();
    }
}

} // namespace
