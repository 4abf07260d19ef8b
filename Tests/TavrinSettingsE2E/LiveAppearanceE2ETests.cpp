#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *bundleId = "com.orvane.tavrin";

// The settings window as a person sees it on screen: texts found through the program's own
// Accessibility tree and read off the session's screen, where each one's ink must stand out of
// its ground the right way round for the appearance (darker in light, lighter in dark).
class LiveAppearance : public SettingsWindow {
protected:
    // The appearance switched while `texts` are on screen, to dark and back: they follow both ways.
    void followsBothWays(const std::string &scene, const std::vector<std::string> &texts) {
        std::string failing;
        EXPECT_TRUE(readsIn(false, texts, failing)) << scene << " before: " << failing;
        setDark(true);
        EXPECT_TRUE(readsIn(true, texts, failing)) << scene << " to dark: " << failing;
        if (std::getenv("TAVRIN_SETTINGS_CAPTURES"))
            capture(scene + "-dark");
        setDark(false);
        EXPECT_TRUE(readsIn(false, texts, failing)) << scene << " back to light: " << failing;
        if (std::getenv("TAVRIN_SETTINGS_CAPTURES"))
            capture(scene + "-light");
    }
    bool gone(const std::string &identifier) {
        return waitFor([&] { return !controls().find(identifier); }, programTimeout);
    }
    // A point of the screen's colour, once the condition on it holds.
    bool colourAt(const std::function<QPoint()> &where, const std::function<bool(QColor)> &holds) {
        return waitFor([&] { return holds(QColor(screen().pixel(where()))); }, std::chrono::seconds(20),
                       std::chrono::milliseconds(300));
    }
    static QPoint left(const Json &node, int inset) {
        const QRect r = rectOf(node);
        return QPoint(r.left() + inset, r.center().y());
    }
};

// Every page, sheet and popover and the sidebar follow a switch of the appearance made while they
// are on screen, to dark and back, without leaving the page: titles, secondary lines, card texts
// and the sidebar's headings stay readable.
TEST_F(LiveAppearance, EveryPageSheetAndPopoverFollowsASwitchBothWays) {
    startProgram();
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    followsBothWays("keyboard",
                    {"手留在原处，光标到处跑。", "按住 Caps Lock，即可与其他键组合。对所有应用生效。",
                     "自定义快捷键 · 所有应用", "你的输入习惯", "快捷键应用范围"});

    click("keyboard.addRule");
    ASSERT_TRUE(controls().waitFor("keyboardRule.title", programTimeout));
    followsBothWays("keyboard-editor",
                    {"新建快捷键", "录制触发快捷键，再选择要执行的动作。", "① 按下的快捷键"});
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(gone("keyboardRule.title"));

    ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
    click("mouse.section.gestures");
    ASSERT_TRUE(controls().waitFor("mouseGesture.add", programTimeout));
    followsBothWays(
        "mouse-gestures",
        {"画一笔，办件事。", "按住右键或中键画轨迹，松开执行。轻点仍是普通点击。", "鼠标手势应用范围"});
    click("mouseGesture.practice");
    click("mouseGesture.examples");
    ASSERT_TRUE(controls().waitFor("mouseGesture.examples.popover", programTimeout));
    followsBothWays("mouse-gesture-examples",
                    {"16 种内置轨迹示例", "从红点开始绘制；按住右键或中键，画完再松开。"});
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(gone("mouseGesture.examples.popover"));
    click("mouseGesture.practice.close");
    ASSERT_TRUE(gone("mouseGesture.examples"));

    ASSERT_TRUE(openPage("trackpad", "trackpad.addMapping"));
    followsBothWays("trackpad", {"轻轻一划，把常用操作交给指尖。",
                                 "系统同名手势可能同时触发。建议在「系统设置 → 触控板」关闭对应手势。"});
    click("trackpad.addMapping");
    ASSERT_TRUE(controls().waitFor("mappingEditor.save", programTimeout));
    followsBothWays("trackpad-editor", {"设置手势映射", "选择一个手势，再为它安排一个动作。"});
    // "保存映射" closes the sheet with the mapping stored, or says why the store refused it (Return
    // saves nothing in this editor).
    const auto mappings = [&] { return document()["trackpad"].value("mappings", Json::array()).size(); };
    const auto stored = mappings();
    click("mappingEditor.save");
    EXPECT_TRUE(waitFor(
        [&] {
            return (!controls().find("mappingEditor.save") && mappings() == stored + 1) ||
                   !controls().value("mappingEditor.error").empty();
        },
        programTimeout))
        << "the save button stores the mapping";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(gone("mappingEditor.save"));

    ASSERT_TRUE(openPage("inputTest", "fn.start"));
    followsBothWays("input-test", {"动一下，看看发生了什么", "只统计 Fn，不记录普通按键或输入内容。"});
    ASSERT_TRUE(openPage("settings", "config.folder"));
    followsBothWays("general", {"外观", "配置与同步"});
}

// "管理" follows a switch of the appearance made while the page shows, to dark and back, as the
// page around it does: it kept the look it was first drawn in, both ways.
TEST_F(LiveAppearance, TheManageButtonFollowsASwitchBothWays) {
    startProgram();
    ASSERT_TRUE(openPage("settings", "config.manage"));
    followsBothWays("manage", {"管理", "配置与同步"});
}

// "去试试滚动", "重新连接设备" and "打开系统触控板设置" follow a switch made while their page shows,
// whichever appearance the page was built in: they kept it (white on the dark page, dark grey on
// the light one) until the page was left.
TEST_F(LiveAppearance, TheTryScrollAndDeviceButtonsFollowASwitchBothWays) {
    startProgram();
    struct Place {
        const char *module, *section, *shown;
        std::vector<std::string> buttons;
    };
    for (const bool builtDark : {false, true}) {
        for (const Place &place : {Place{"mouse", nullptr, "scroll.tryIt", {"去试试滚动"}},
                                   Place{"trackpad",
                                         "trackpad.page.settings",
                                         "trackpad.reconnect",
                                         {"重新连接设备", "打开系统触控板设置"}}}) {
            const std::string scene =
                std::string(place.module) + (builtDark ? "-built-dark" : "-built-light");
            SCOPED_TRACE(scene);
            // Built anew in that appearance: the page is left first.
            ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
            setDark(builtDark);
            ASSERT_TRUE(openPage(place.module, place.section ? place.section : place.shown));
            if (place.section)
                click(place.section);
            ASSERT_TRUE(scrollIntoView(place.shown));
            std::string failing;
            EXPECT_TRUE(readsIn(builtDark, place.buttons, failing)) << "as built: " << failing;
            setDark(!builtDark);
            EXPECT_TRUE(readsIn(!builtDark, place.buttons, failing)) << "after the switch: " << failing;
            if (std::getenv("TAVRIN_SETTINGS_CAPTURES"))
                capture("buttons-" + scene + "-switched");
        }
    }
}

// With smoothing off, "平滑程度" reads as disabled on screen, in light and dark: its slider and its
// label stand out of their ground less than the speed's enabled slider and label. The disabled
// slider was drawn louder than the enabled one (a black groove and knob in light, white in dark),
// and its label as dark as the speed's.
TEST_F(LiveAppearance, TheDisabledSoftnessSliderAndItsLabelAreFainterThanTheSpeeds) {
    startProgram();
    ASSERT_TRUE(openPage("mouse", "scroll.softness"));
    if (controls().find("scroll.smooth")->value("value", Json()) == 1) {
        ASSERT_EQ(controls().press("scroll.smooth"), 0);
    }
    ASSERT_TRUE(
        controls().waitUntil("scroll.softness", [](const Json &n) { return !n.value("enabled", true); }));
    ASSERT_TRUE(scrollIntoView("scroll.softness"));
    const auto frameOf = [&](const std::string &role, const std::string &title, const char *identifier) {
        const auto found = controls().findAll([&](const Json &n) {
            return n.value("role", "") == role &&
                   (identifier ? n.value("identifier", "") == identifier : n.value("title", "") == title);
        });
        return found.empty() ? QRect() : rectOf(found[0]);
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        struct Pair {
            const char *what;
            QRect enabled, disabled;
        };
        const std::vector<Pair> pairs{
            {"slider", frameOf("AXSlider", "", "scroll.speed"), frameOf("AXSlider", "", "scroll.softness")},
            {"label", frameOf("AXStaticText", "滚动速度", nullptr),
             frameOf("AXStaticText", "平滑程度", nullptr)}};
        for (const Pair &pair : pairs) {
            ASSERT_FALSE(pair.enabled.isEmpty() || pair.disabled.isEmpty()) << pair.what;
            int enabled = 0, disabled = 0;
            EXPECT_TRUE(waitFor(
                [&] {
                    const QImage shown = screen();
                    enabled = std::abs(inkAgainstGround(shown, pair.enabled));
                    disabled = std::abs(inkAgainstGround(shown, pair.disabled));
                    return disabled > 0 && disabled * 3 < enabled * 2;
                },
                std::chrono::seconds(20), std::chrono::milliseconds(300)))
                << pair.what << ": enabled " << enabled << ", disabled " << disabled;
        }
        if (std::getenv("TAVRIN_SETTINGS_CAPTURES"))
            capture(std::string("softness-disabled-") + (dark ? "dark" : "light"));
    }
    setDark(false);
}

// The accent and the quieter marks as a person sees them: the sheet's switch takes the user's
// accent (terracotta, not the system's blue), a "保存规则" that cannot save is faded, the
// sidebar's divider is a hairline, "删除" is red on keyboard rows as on gesture rows, and the
// permission card is filled like every other card.
TEST_F(LiveAppearance, AccentDividersDestructiveButtonsAndCards) {
    startProgram();
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    const auto divider = controls().findAll([](const Json &node) {
        return node.value("role", "") == "AXGroup" && node.contains("frame") &&
               node["frame"].value("height", 0.0) <= 3 && node["frame"].value("width", 0.0) > 100;
    });
    ASSERT_FALSE(divider.empty());
    for (const bool dark : {false, true}) {
        setDark(dark);
        EXPECT_TRUE(waitFor([&] {
            return std::abs(inkAgainstGround(screen(), rectOf(divider[0]).adjusted(0, -4, 0, 4))) < 60;
        })) << "a hairline, not the full ink, dark "
            << dark;
    }
    setDark(false);

    click("keyboard.addRule");
    ASSERT_TRUE(controls().waitFor("keyboardRule.enabled", programTimeout));
    const Json enabled = *controls().find("keyboardRule.enabled");
    EXPECT_TRUE(colourAt([&] { return left(enabled, 6); }, [](QColor c) { return c.red() > c.blue() + 60; }))
        << "the switch is filled with the accent";
    const Json save = *controls().find("keyboard-rule-save");
    ASSERT_FALSE(controls().enabled("keyboard-rule-save"));
    EXPECT_TRUE(waitFor([&] { return std::abs(inkAgainstGround(screen(), rectOf(save))) < 120; }))
        << "a disabled save button is faded: " << inkAgainstGround(screen(), rectOf(save));
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(gone("keyboardRule.enabled"));

    const auto deletes = controls().findAll([](const Json &node) {
        return node.value("title", "") == "删除" &&
               node.value("identifier", "").starts_with("keyboard.rule.");
    });
    ASSERT_FALSE(deletes.empty()) << "the presets are listed";
    const std::string remove = deletes[0].value("identifier", "");
    ASSERT_TRUE(scrollIntoView(remove));
    EXPECT_TRUE(colourAt(
        [&] {
            const auto node = controls().find(remove);
            QPoint reddest;
            const QImage shown = screen();
            int most = -255;
            const QRect area = node ? rectOf(*node) & shown.rect() : QRect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c(shown.pixel(x, y));
                    if (c.red() - c.green() > most) {
                        most = c.red() - c.green();
                        reddest = QPoint(x, y);
                    }
                }
            return reddest;
        },
        [](QColor c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 80; }))
        << "\"删除\" in the system's red";

    ASSERT_TRUE(openPage("settings", "config.folder"));
    ASSERT_TRUE(scrollIntoView("general.loginDetail"));
    for (const bool dark : {false, true}) {
        setDark(dark);
        // Inside the permission card, and inside the login card's padding below it.
        EXPECT_TRUE(waitFor([&] {
            const auto permission = controls().find("general.permission");
            const auto login = controls().find("general.loginDetail");
            if (!permission || !login)
                return false;
            const QImage shown = screen();
            const QColor a(shown.pixel(left(*permission, 6)));
            const QColor b(shown.pixel(left(*login, -8)));
            return std::abs(a.lightness() - b.lightness()) <= 3;
        })) << "the permission card is filled as the others, dark "
            << dark;
    }
}

// The menus as they stand on screen: each opened from where a person opens it, its window found
// among the program's windows once it shows.
class LiveMenus : public LiveAppearance {
protected:
    struct Menu {
        const char *name;
        std::function<void()> open;
    };
    std::vector<Menu> menus() {
        return {{"status menu",
                 [&] {
                     control({"statusbar", "click", "0", "left"});
                 }},
                {"管理", [&] { click("config.manage"); }},
                {"application menu",
                 [&] {
                     control({"menubar", "click", "0"});
                 }},
                {"添加应用", [&] { click("scopes.add"); }}};
    }
    // The frames of the program's visible windows other than the settings window.
    std::vector<QRect> popups() {
        std::vector<QRect> frames;
        for (const auto &window : control({"window", "list"}))
            if (window["ownerPid"] == program && window["visible"] == true &&
                window["title"] != "Tavrin · 塔芬") {
                const Json &f = window["frame"];
                frames.emplace_back(int(f[0].get<double>()), int(f[1].get<double>()), int(f[2].get<double>()),
                                    int(f[3].get<double>()));
            }
        return frames;
    }
    // Opens `menu` and answers its window's frame once it shows (empty when it never does).
    QRect open(const Menu &menu) {
        EXPECT_TRUE(waitFor([&] { return popups().empty(); }, programTimeout));
        menu.open();
        std::vector<QRect> shown;
        waitFor([&] { return !(shown = popups()).empty(); }, programTimeout);
        return shown.empty() ? QRect() : shown.front();
    }
    void close() {
        control({"key", "press", std::to_string(KeyCode::Escape)});
        EXPECT_TRUE(waitFor([&] { return popups().empty(); }, programTimeout));
    }
};

// Every menu wears the popover's hairline edge, in light and in dark: the application menu and
// the "+ 添加应用" and "管理" pull-downs (standard menus) show the status menu's edge colour along
// their left, top and bottom borders. Each is opened in light before the switch to dark, and its
// ground follows the switch.
TEST_F(LiveMenus, EveryMenuHasThePopoversEdge) {
    startProgram();
    for (const bool dark : {false, true}) {
        setDark(dark);
        QColor reference;
        for (const auto &menu : menus()) {
            SCOPED_TRACE(std::string(menu.name) + (dark ? ", dark" : ", light"));
            ASSERT_TRUE(std::string(menu.name) == "添加应用" ? openPage("keyboard", "scopes.add")
                                                             : openPage("settings", "config.manage"));
            const QRect frame = open(menu);
            ASSERT_FALSE(frame.isEmpty());
            const std::vector<QPoint> border{{frame.left(), frame.center().y()},
                                             {frame.center().x(), frame.top()},
                                             {frame.center().x(), frame.bottom()}};
            QImage shown;
            // The menu's ground, clear of its edge and of any title.
            const auto ground = [&] { return QColor(shown.pixel(frame.left() + 4, frame.top() + 4)); };
            EXPECT_TRUE(waitFor([&] {
                shown = screen();
                // Each menu, built and opened in light first, follows the switch to dark.
                const bool followed = dark ? ground().lightness() < 100 : ground().lightness() > 150;
                // The status menu, opened first, gives the popover's edge once it is drawn: a picture
                // taken before shows the window behind at its border.
                if (!reference.isValid()) {
                    const QColor edge(shown.pixel(border[0]));
                    if (!followed || std::abs(ground().lightness() - edge.lightness()) <= 20)
                        return false;
                    reference = edge;
                }
                return followed && std::abs(ground().lightness() - reference.lightness()) > 20 &&
                       std::ranges::all_of(border, [&](QPoint at) {
                           const QColor edge(shown.pixel(at));
                           return std::abs(edge.red() - reference.red()) <= 8 &&
                                  std::abs(edge.green() - reference.green()) <= 8 &&
                                  std::abs(edge.blue() - reference.blue()) <= 8;
                       });
            })) << "ground "
                << ground().name().toStdString() << ", edge "
                << QColor(shown.pixel(border[0])).name().toStdString() << " "
                << QColor(shown.pixel(border[1])).name().toStdString() << " "
                << QColor(shown.pixel(border[2])).name().toStdString() << ", the popover's "
                << reference.name().toStdString();
            close();
        }
    }
}

// A rule made by keyboard alone: Return in a recorder is recorded as a key, Return in the sheet
// saves once the rule can be saved, Escape while recording only ends the recording and a second
// Escape closes the sheet with nothing saved.
TEST_F(LiveAppearance, ReturnSavesTheRuleAndEscapeCancels) {
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    const auto rules = [&] { return document()["keyboard"].value("rules", Json::array()).size(); };
    const auto before = rules();
    click("keyboard.addRule");
    ASSERT_TRUE(controls().waitFor("keyboardRule.source", programTimeout));
    const auto shows = [&](const std::string &identifier, const std::string &text) {
        return waitFor([&] { return controls().value(identifier) == text; }, programTimeout);
    };
    click("keyboardRule.source");
    ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(shows("keyboardRule.source", "↩"))
        << "Return while recording is recorded: " << controls().value("keyboardRule.source");
    EXPECT_TRUE(controls().find("keyboardRule.title").has_value());

    click("keyboardRule.source");
    ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::Y);
    ASSERT_TRUE(shows("keyboardRule.source", "⌃⌥Y"));
    click("keyboardRule.target");
    ASSERT_TRUE(shows("keyboardRule.target", "请按快捷键 · Esc 取消"));
    pressWith({KeyCode::Command}, KeyCode::Y);
    ASSERT_TRUE(shows("keyboardRule.target", "⌘Y"));
    ASSERT_TRUE(
        controls().waitUntil("keyboard-rule-save", [](const Json &n) { return n.value("enabled", false); }));
    // The recorder keeps the keyboard's focus after recording: Return still saves.
    control({"key", "press", std::to_string(KeyCode::Return)});
    EXPECT_TRUE(gone("keyboardRule.title"));
    EXPECT_TRUE(waitFor([&] { return rules() == before + 1; }, programTimeout))
        << document()["keyboard"].dump();

    click("keyboard.addRule");
    click("keyboardRule.source");
    ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return controls().value("keyboardRule.source") != "请按快捷键 · Esc 取消"; }));
    EXPECT_TRUE(controls().find("keyboardRule.title").has_value()) << "the first Escape is the recorder's";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(gone("keyboardRule.title"));
    ASSERT_NO_FATAL_FAILURE(catchUpWithTheFolder());
    EXPECT_EQ(rules(), before + 1);
}

// The removal alert answers the keyboard as the system's alerts do: Escape presses "取消", and
// the application scope stays.
TEST_F(LiveAppearance, EscapeAnswersTheRemovalAlertWithCancel) {
    startProgram();
    ASSERT_TRUE(controls().waitFor("scopes.add", programTimeout));
    const auto apps = [&] { return document()["keyboard"].value("apps", Json::array()).size(); };
    ASSERT_NO_FATAL_FAILURE(askToRemoveTheFinderScope());
    ASSERT_TRUE(waitFor([&] { return controls().findTitled("移除").has_value(); }, programTimeout))
        << "the alert is on screen";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return !controls().findTitled("移除").has_value(); }, programTimeout))
        << "Escape closed the alert";
    ASSERT_NO_FATAL_FAILURE(catchUpWithTheFolder());
    EXPECT_EQ(apps(), 1u);
}

// Switching a mouse-gesture rule off leaves the list where it stands: the row under the pointer
// stays under it.
TEST_F(LiveAppearance, AGestureRowSwitchedOffStaysWhereItIs) {
    startProgram();
    ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
    click("mouse.section.gestures");
    ASSERT_TRUE(controls().waitFor("mouseGesture.rule.enabled", programTimeout));
    const auto switches = controls().findAll(
        [](const Json &node) { return node.value("identifier", "") == "mouseGesture.rule.enabled"; });
    ASSERT_GE(switches.size(), 4u);
    // A row in the middle of the list, below the window's first screen: the page can scroll both ways.
    const std::string title = switches[switches.size() / 2 + 1].value("title", "");
    const auto rowSwitch = [&] {
        const auto found = controls().findAll([&](const Json &node) {
            return node.value("identifier", "") == "mouseGesture.rule.enabled" &&
                   node.value("title", "") == title;
        });
        return found.empty() ? std::optional<Json>() : std::optional<Json>(found[0]);
    };
    // The row scrolled into the window, as a person reaches it.
    const auto window = *mainWindow(program);
    const double bottom = window["frame"][1].get<double>() + window["frame"][3].get<double>() - 80;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto node = rowSwitch();
            if (!node)
                return false;
            if (rectOf(*node).bottom() < bottom)
                return true;
            // Over the rules' texts, clear of the start-distance slider, which takes the wheel.
            const QPoint over = onScreen(QPoint(600, 650));
            control({"pointer", std::to_string(over.x()), std::to_string(over.y())});
            control({"scroll", "lines", "-3"});
            return false;
        },
        programTimeout, std::chrono::milliseconds(200)));
    // The wheel's smoothing has come to rest.
    QRect before;
    ASSERT_TRUE(waitFor(
        [&] {
            const QRect now = rectOf(*rowSwitch());
            return std::exchange(before, now) == now;
        },
        programTimeout, std::chrono::milliseconds(300)));
    const std::string value =
        controls().findTitled(title).value_or(Json::object()).value("value", Json("")).dump();
    clickAtScreen(QPointF(before.center()));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto node = rowSwitch();
            return node && node->value("value", Json("")).dump() != value;
        },
        programTimeout))
        << "the switch flipped";
    // The page has settled after the store's save and the list's update.
    QRect after;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto node = rowSwitch();
            const QRect now = node ? rectOf(*node) : QRect();
            return std::exchange(after, now) == now;
        },
        programTimeout, std::chrono::milliseconds(500)));
    EXPECT_LE(std::abs(after.top() - before.top()), 2) << before.top() << " → " << after.top();
}

// Accessibility granted while the keyboard page is open: the switcher's line stops asking for it
// together with the keyboard's own status, without another change of the preferences.
TEST_F(LiveAppearance, TheSwitcherLineFollowsTrustWithTheKeyboardStatus) {
    control({"trust", "revoke", bundleId});
    program = startAndWait().pid();
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    ASSERT_TRUE(
        waitFor([&] { return controls().findTitled("需要辅助功能权限").has_value(); }, programTimeout));
    control({"trust", "grant", bundleId});
    EXPECT_TRUE(waitFor(
        [&] {
            return controls().findTitled("键盘监听已就绪").has_value() &&
                   !controls().findTitled("需要辅助功能权限").has_value();
        },
        programTimeout))
        << "the switcher's status still asks for Accessibility";
}

} // namespace
