// The trackpad page in the program itself: driven with the session's mouse, keyboard and
// multitouch stand-in at the places its own Accessibility tree gives, read back through that tree,
// the saved "tavrin.json", the session's journals, the input fixture and captures of the screen.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/ContactRow.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"
#include "Tavrin/Settings/Trackpad/TrackpadOptions.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Json = nlohmann::json;
using Quenlar::TrackpadConfiguration;
using TestSupport::contactRow;
using TestSupport::Contacts;
using TestSupport::programTimeout;
using TestSupport::waitFor;
using Trelkit::Gesture;
using Trelkit::Mapping;
using Trelkit::Motion;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *noDevice = "未检测到本机触控板 · 连接后自动检测";
constexpr const char *oneDevice = "已连接 1 个触控设备";

TrackpadConfiguration trackpad(std::vector<Mapping> mappings, bool enabled = true) {
    TrackpadConfiguration c;
    c.mappings = std::move(mappings);
    c.apps = {};
    c.enabled = enabled;
    return c;
}

Mapping mapping(int fingers, Motion motion, Domvel::Action action, std::optional<std::string> note = {},
                const std::string &scope = "*") {
    Mapping m(scope, Gesture{fingers, motion}, action);
    m.note = std::move(note);
    return m;
}

class TrackpadPageE2E : public SettingsWindow {
protected:
    // The program started over a document holding this trackpad section, with the trackpad page
    // on screen.
    void startOn(const TrackpadConfiguration &configuration) {
        Quenlar::ConfigurationDocument document;
        document.trackpad = configuration;
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        startProgram();
        ASSERT_TRUE(controls().waitFor("sidebar.trackpad", programTimeout));
        click("sidebar.trackpad");
        ASSERT_TRUE(controls().waitFor("trackpad.title", programTimeout));
    }

    // A sub-page chosen by its segment, once the control `inside` it is on screen: frames sent
    // before it would reach the page it replaces.
    void openSubPage(const std::string &segment, const std::string &inside) {
        click(segment);
        ASSERT_TRUE(controls().waitFor(inside, programTimeout)) << segment;
    }

    TrackpadConfiguration saved() {
        try {
            return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"))
                .trackpad;
        } catch (const std::exception &) {
            return trackpad({}, false);
        }
    }
    bool savedHolds(const std::function<bool(const TrackpadConfiguration &)> &condition) {
        return waitFor([&] { return condition(saved()); }, programTimeout);
    }

    // The first control of that title and role once it is on screen.
    Json titled(const std::string &title, const std::string &role) {
        Json found;
        EXPECT_TRUE(waitFor(
            [&] {
                return !(found = control(
                             {"ax", "find", std::to_string(program), "--title", title, "--role", role}))
                            .empty();
            },
            programTimeout))
            << title;
        return found.empty() ? Json() : found[0];
    }
    // A row of the pop-up menus the kit draws.
    void clickTitled(const std::string &title) {
        const Json node = titled(title, "AXMenuItem");
        if (!node.is_null())
            clickAtScreen(centreOf(node));
    }
    // An item of a platform menu (it has no frame of its own) or a button where the click is not
    // the point.
    void pressTitled(const std::string &title, const std::string &role) {
        const Json node = titled(title, role);
        if (!node.is_null())
            control(
                {"ax", "press", std::to_string(program), "--element", node["element"].get<std::string>()});
    }
    // The control's value as the tool shows it ("1" for a switch that is on).
    bool shows(const std::string &identifier, const std::string &value) {
        return waitFor([&] { return controls().value(identifier) == value; }, programTimeout);
    }
    bool titleShows(const std::string &identifier, const std::string &title) {
        return waitFor([&] { return controls().title(identifier) == title; }, programTimeout);
    }
    bool gone(const std::string &identifier) {
        return waitFor([&] { return !controls().find(identifier).has_value(); }, programTimeout);
    }
    // The texts shown inside a control, in tree order.
    std::vector<std::string> textsIn(const std::string &identifier) {
        std::vector<std::string> texts;
        const std::function<void(const Json &, bool)> walk = [&](const Json &node, bool inside) {
            inside = inside || node.value("identifier", "") == identifier;
            if (inside && node.value("role", "") == "AXStaticText" && node.contains("value"))
                texts.push_back(node["value"].get<std::string>());
            for (const auto &child : node.value("children", Json::array()))
                walk(child, inside);
        };
        walk(controls().tree(), false);
        return texts;
    }
    bool showsText(const std::string &identifier, const std::string &text) {
        return waitFor(
            [&] {
                const auto texts = textsIn(identifier);
                return std::find(texts.begin(), texts.end(), text) != texts.end();
            },
            programTimeout);
    }

    // A point of the screen as a point of the window's capture.
    QPoint inCapture(QPointF screen) {
        const auto window = mainWindow(program);
        const Json &f = (*window)["frame"];
        return (screen - QPointF(f[0].get<double>(), f[1].get<double>())).toPoint();
    }
    QPoint inCapture(const std::string &identifier) {
        const auto node = controls().find(identifier);
        return node ? inCapture(centreOf(*node)) : QPoint();
    }
    // The status line's dot, a decoration that is no element: the most saturated pixel within 20
    // points left of the device text, on its middle line.
    QColor deviceDot(const QImage &capture) {
        const auto node = controls().find("trackpad.devices");
        if (!node)
            return {};
        const Json &f = (*node)["frame"];
        const QPoint start =
            inCapture(QPointF(f["x"].get<double>(), f["y"].get<double>() + f["height"].get<double>() / 2));
        QColor dot;
        for (int dx = 1; dx <= 20; ++dx) {
            const QColor seen(capture.pixel(start - QPoint(dx, 0)));
            if (seen.hsvSaturation() > dot.hsvSaturation())
                dot = seen;
        }
        return dot;
    }

    std::string plug() { return TestSupport::plugTrackpad(session()); }
    void frame(const std::string &device, const Contacts &contacts) {
        TestSupport::sendFrame(session(), device, contacts);
    }
    // Fingers put down side by side, moved by `dx` across the trackpad in steps, and lifted.
    void swipe(const std::string &device, int fingers, double x0, double dx) {
        for (int step = 0; step <= 4; ++step)
            frame(device, contactRow(fingers, x0 + dx * step / 4));
        frame(device, {});
    }

    // The action chosen in the editor's pop-up as a person would, by a click and the keys.
    void chooseAction(const std::string &title) {
        chooseInPopUp("mappingEditor.action", title);
        ASSERT_TRUE(
            waitFor([&] { return controls().value("mappingEditor.action") == title; }, programTimeout));
    }

    // The slider's handle pressed where its value puts it and dragged to `x` (screen points).
    void dragThresholdTo(double x) {
        const auto node = controls().find("trackpad.threshold");
        ASSERT_TRUE(node.has_value());
        const Json &f = (*node)["frame"];
        using Tavrin::TrackpadOptions;
        const double position =
            (std::stod(controls().value("trackpad.threshold")) - TrackpadOptions::minimumThreshold) /
            (TrackpadOptions::maximumThreshold - TrackpadOptions::minimumThreshold);
        constexpr double handle = 20;
        const double from =
            f["x"].get<double>() + handle / 2 + (f["width"].get<double>() - handle) * position;
        const double y = f["y"].get<double>() + f["height"].get<double>() / 2;
        control({"mouse", "move", std::to_string(from), std::to_string(y)});
        control({"mouse", "down", "left"});
        for (int step = 1; step <= 10; ++step)
            control({"mouse", "move", std::to_string(from + (x - from) * step / 10), std::to_string(y)});
        control({"mouse", "up", "left"});
    }
    double sliderLeft() { return (*controls().find("trackpad.threshold"))["frame"]["x"].get<double>(); }
    double sliderRight() {
        const Json f = (*controls().find("trackpad.threshold"))["frame"];
        return f["x"].get<double>() + f["width"].get<double>();
    }
    // The gesture shown on the recognition page stays as it is once every frame sent so far has
    // been taken (a later contact frame reached the canvas; its fingers move a little, so they make
    // no tap).
    void expectNoGestureAfter(const std::string &device, const std::string &shown) {
        frame(device, contactRow(4, 0.2));
        ASSERT_TRUE(shows("trackpad.canvas", "4"));
        frame(device, contactRow(4, 0.25));
        frame(device, {});
        EXPECT_FALSE(waitFor([&] { return controls().value("trackpad.lastGesture") != shown; },
                             std::chrono::seconds(1)))
            << controls().value("trackpad.lastGesture");
    }
};

// The page's frame: the three sub-pages with their headers, the switch "启用映射" saved at once,
// an application scope added from the plus menu and chosen back in the scope picker, and the
// status line without a device and with the stand-in plugged (its dot orange, then green).
TEST_F(TrackpadPageE2E, SubPagesScopesTheSwitchAndTheConnectedState) {
    startOn(trackpad({mapping(3, Motion::right, Domvel::Action::rightHalf)}, false));
    EXPECT_TRUE(shows("trackpad.devices", noDevice));
    EXPECT_TRUE(shows("trackpad.title", "手势映射"));
    const QImage without = capture("trackpad-no-device");
    const QColor orange = deviceDot(without);
    EXPECT_GT(orange.red(), orange.blue() + 100) << orange.name().toStdString();

    struct Page {
        const char *segment, *title, *subtitle;
    };
    for (const Page page :
         {Page{"trackpad.page.recognition", "手势识别", "放下手指，看看 Tavrin 如何感知你的动作。"},
          Page{"trackpad.page.settings", "通用设置", "按你的习惯，调整每一次触控。"},
          Page{"trackpad.page.mappings", "手势映射", "轻轻一划，把常用操作交给指尖。"}}) {
        click(page.segment);
        EXPECT_TRUE(shows("trackpad.title", page.title)) << page.segment;
        EXPECT_TRUE(shows("trackpad.subtitle", page.subtitle)) << page.segment;
        EXPECT_TRUE(shows(page.segment, "1")) << page.segment;
    }
    EXPECT_TRUE(controls().find("trackpad.search").has_value()) << "the mapping list is the first page";

    click("trackpad.enabled");
    EXPECT_TRUE(savedHolds([](const auto &t) { return t.enabled; }));
    EXPECT_TRUE(shows("trackpad.enabled", "1"));

    click("trackpad.addScope");
    pressTitled("访达（Finder）", "AXMenuItem");
    ASSERT_TRUE(savedHolds([](const auto &t) { return t.apps.size() == 1; }));
    const auto finder = saved().apps.front();
    EXPECT_TRUE(shows("trackpad.scopeTitle", finder.name)) << "adding a scope selects it";
    EXPECT_TRUE(shows("trackpad.scopeHint", "未配置的手势沿用全局规则；关闭专属规则可屏蔽它"));
    EXPECT_TRUE(showsText("trackpad.empty", "为这个应用添加第一个手势"));
    EXPECT_FALSE(controls().find("trackpad.mapping.0").has_value()) << "no global mapping in its list";

    click("trackpad.scope");
    clickTitled("所有应用");
    EXPECT_TRUE(shows("trackpad.scopeTitle", "所有应用"));
    EXPECT_TRUE(shows("trackpad.scopeHint", "参考图 20 项 · 专属规则优先 · 同手势互斥启用"));
    EXPECT_TRUE(controls().waitFor("trackpad.mapping.0", programTimeout));

    plug();
    EXPECT_TRUE(shows("trackpad.devices", oneDevice)) << "a plugged device is found by itself";
    const QImage with = capture("trackpad-device");
    const QColor green = deviceDot(with);
    EXPECT_GT(green.green(), green.red() + 60) << green.name().toStdString();
}

// The mapping list and its editor: the search over gesture, action and note, a row's switch and
// cursor hint saved at once, an edit saved, a new mapping whose shortcut ⌃⌥H is recorded on the
// session's keyboard (refused until recorded), and a delete.
TEST_F(TrackpadPageE2E, MappingListSearchSwitchesEditorAndShortcutRecorder) {
    startOn(trackpad({mapping(3, Motion::right, Domvel::Action::rightHalf, "desk"),
                      mapping(4, Motion::up, Domvel::Action::missionControl)}));
    ASSERT_TRUE(controls().waitFor("trackpad.mapping.1", programTimeout));
    EXPECT_EQ(controls().title("trackpad.mapping.0.enabled"), "启用三指右滑");
    EXPECT_TRUE(showsText("trackpad.mapping.0", "窗口右半屏"));
    EXPECT_TRUE(showsText("trackpad.mapping.0", "desk"));
    EXPECT_TRUE(showsText("trackpad.mapping.1", "无需修饰键"));
    EXPECT_FALSE(controls().find("trackpad.mapping.2").has_value());

    click("trackpad.search");
    control({"type", "desk"});
    EXPECT_TRUE(shows("trackpad.search", "desk"));
    EXPECT_TRUE(gone("trackpad.mapping.1")) << "only the noted mapping matches";
    EXPECT_EQ(controls().title("trackpad.mapping.0.enabled"), "启用三指右滑");
    control({"type", "zz"});
    EXPECT_TRUE(showsText("trackpad.empty", "没有找到匹配的映射"));
    for (int i = 0; i < 6; ++i)
        pressWith({}, KeyCode::Delete);
    EXPECT_TRUE(controls().waitFor("trackpad.mapping.1", programTimeout)) << "an emptied search shows all";

    click("trackpad.mapping.1.enabled");
    EXPECT_TRUE(savedHolds([](const auto &t) { return !t.mappings.at(1).enabled; }));
    EXPECT_TRUE(shows("trackpad.mapping.1.enabled", "0"));
    click("trackpad.mapping.0.cursor");
    EXPECT_TRUE(savedHolds([](const auto &t) { return t.mappings.at(0).showCursor == true; }));

    click("trackpad.mapping.0.edit");
    ASSERT_TRUE(controls().waitFor("mappingEditor.save", programTimeout));
    EXPECT_TRUE(controls().find("mappingEditor.delete").has_value()) << "a stored mapping can be deleted";
    click("mappingEditor.modifier.command");
    EXPECT_TRUE(shows("mappingEditor.modifier.command", "1"));
    click("mappingEditor.save");
    EXPECT_TRUE(gone("mappingEditor.save"));
    EXPECT_TRUE(savedHolds([](const auto &t) { return t.mappings.at(0).modifiers == 0x100000; }));
    EXPECT_TRUE(showsText("trackpad.mapping.0", "⌘"));

    click("trackpad.addMapping");
    ASSERT_TRUE(controls().waitFor("mappingEditor.save", programTimeout));
    EXPECT_FALSE(controls().find("mappingEditor.delete").has_value())
        << "a new mapping has nothing to delete";
    EXPECT_EQ(controls().value("mappingEditor.action"), "鼠标中键");
    chooseAction("自定义快捷键");
    // The recorder's title serves Accessibility; it tells no value of its own.
    EXPECT_TRUE(titleShows("mappingEditor.recorder", "点击录制快捷键"));
    EXPECT_EQ(controls().value("mappingEditor.recorder"), "");
    click("mappingEditor.save");
    EXPECT_TRUE(shows("mappingEditor.error", "请先录制快捷键")) << "refused until a shortcut is recorded";
    click("mappingEditor.recorder");
    ASSERT_TRUE(titleShows("mappingEditor.recorder", "按下快捷键…"));
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    EXPECT_TRUE(titleShows("mappingEditor.recorder", "⌃⌥H"));
    click("mappingEditor.save");
    EXPECT_TRUE(gone("mappingEditor.save"));
    ASSERT_TRUE(savedHolds([](const auto &t) { return t.mappings.size() == 3; }));
    const Mapping added = saved().mappings.at(2);
    EXPECT_EQ(added.bundleID, "*");
    EXPECT_EQ(added.gesture, (Gesture{3, Motion::tap}));
    EXPECT_EQ(added.action, Domvel::Action::shortcut);
    EXPECT_EQ(added.keyLabel, "⌃⌥H");
    EXPECT_EQ(added.keyCode, KeyCode::H);
    EXPECT_EQ(added.keyModifiers, 0x40000u | 0x80000u);
    EXPECT_TRUE(showsText("trackpad.mapping.2", "⌃⌥H")) << "its key text in the list";

    click("trackpad.mapping.2.edit");
    ASSERT_TRUE(controls().waitFor("mappingEditor.delete", programTimeout));
    click("mappingEditor.delete");
    EXPECT_TRUE(gone("mappingEditor.save"));
    EXPECT_TRUE(savedHolds([](const auto &t) { return t.mappings.size() == 2; }));
    EXPECT_TRUE(gone("trackpad.mapping.2"));
}

// A list longer than its table, scrolled part of the way: a row's switch turned off there is saved
// and the list stays where it was, the row under the pointer still the one just switched.
TEST_F(TrackpadPageE2E, ASwitchInAScrolledListKeepsTheListWhereItWas) {
    std::vector<Mapping> many;
    for (const int fingers : {3, 4, 5})
        for (const Motion motion : {Motion::tap, Motion::left, Motion::right, Motion::up, Motion::down})
            many.push_back(mapping(fingers, motion, Domvel::Action::middleClick));
    startOn(trackpad(many));
    const std::string row = "trackpad.mapping.7";
    ASSERT_TRUE(scrollIntoView(row));
    const auto before = controls().centre(row);
    ASSERT_TRUE(before.has_value());

    click(row + ".enabled");
    EXPECT_TRUE(savedHolds([](const auto &t) { return !t.mappings.at(7).enabled; }));
    EXPECT_TRUE(shows(row + ".enabled", "0"));
    const auto after = controls().centre(row);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->y, before->y) << "the list stayed where it was scrolled to";
    EXPECT_EQ(controls().title(row + ".enabled"), "启用四指右滑");
}

// The recognition page draws the stand-in's three and four fingers and names a recognised swipe
// without running its mapping over the fixture in front; off the page the same swipe runs it.
TEST_F(TrackpadPageE2E, RecognitionShowsContactsAndTheGestureAndRunsNoAction) {
    const std::string device = plug();
    startOn(trackpad({mapping(3, Motion::right, Domvel::Action::rightHalf)}));
    EXPECT_TRUE(shows("trackpad.devices", oneDevice));
    click("trackpad.page.recognition");
    ASSERT_TRUE(shows("trackpad.canvas", "0"));
    EXPECT_TRUE(shows("trackpad.lastGesture", "在触控板上试一个手势"));

    frame(device, contactRow(3, 0.3));
    ASSERT_TRUE(shows("trackpad.canvas", "3"));
    const auto canvas = controls().find("trackpad.canvas");
    ASSERT_TRUE(canvas.has_value());
    const Json &f = (*canvas)["frame"];
    // The first finger at (0.3, 0.5): its dot in the area inset by the halo's radius, y flipped.
    const QPointF first(f["x"].get<double>() + 22 + 0.3 * (f["width"].get<double>() - 44),
                        f["y"].get<double>() + 22 + 0.5 * (f["height"].get<double>() - 44));
    const QImage three = capture("trackpad-recognition-three");
    const QColor dot(three.pixel(inCapture(first)));
    EXPECT_GT(dot.saturation(), 120) << "the accent dot: " << dot.name().toStdString();
    frame(device, contactRow(4, 0.2));
    EXPECT_TRUE(shows("trackpad.canvas", "4"));
    frame(device, {});
    EXPECT_TRUE(shows("trackpad.canvas", "0"));

    const Json before = startFixture();
    swipe(device, 3, 0.2, 0.3);
    EXPECT_TRUE(shows("trackpad.lastGesture", "三指右滑"));
    EXPECT_TRUE(shows("trackpad.feedback", "识别成功 · 预览时不执行动作"));
    EXPECT_FALSE(waitFor([&] { return fixtureOnTheRightHalf(); }, std::chrono::seconds(1)))
        << "the preview runs no action: " << fixtureWindow().dump();
    EXPECT_EQ(fixtureWindow()["frame"], before["frame"]);

    // Pressed rather than clicked: a click would bring the program's window to the front.
    ASSERT_EQ(controls().press("trackpad.page.mappings"), 0);
    ASSERT_TRUE(controls().waitFor("trackpad.search", programTimeout));
    swipe(device, 3, 0.2, 0.3);
    EXPECT_TRUE(waitFor([&] { return fixtureOnTheRightHalf(); }, programTimeout))
        << "off the page the mapping runs: " << fixtureWindow().dump();
}

// The sensitivity slider spans 0.07 to 0.25, is saved at once and changes what the recogniser
// takes for a swipe; the device card follows "重新连接设备" (no device monitor here, so only the
// button reconnects), and the link opens the system's trackpad settings through the workspace.
TEST_F(TrackpadPageE2E, SensitivityReconnectAndTheSystemSettingsLink) {
    control({"multitouch", "fail-port", "1"});
    const std::string device = plug();
    startOn(trackpad({mapping(3, Motion::right, Domvel::Action::rightHalf)}));
    click("trackpad.page.settings");
    ASSERT_TRUE(shows("trackpad.deviceState", "触控设备已连接"));
    EXPECT_TRUE(gone("trackpad.deviceHint"));
    ASSERT_TRUE(shows("trackpad.threshold", "0.13")) << "the threshold it shows, not a position";

    dragThresholdTo(sliderLeft() - 40);
    EXPECT_TRUE(shows("trackpad.threshold", "0.07"));
    EXPECT_TRUE(savedHolds([](const auto &t) {
        return t.threshold == TrackpadConfiguration::smallestThreshold;
    })) << saved().threshold;
    openSubPage("trackpad.page.recognition", "trackpad.canvas");
    swipe(device, 3, 0.2, 0.1);
    EXPECT_TRUE(shows("trackpad.lastGesture", "三指右滑")) << "a short swipe counts at 0.07";

    openSubPage("trackpad.page.settings", "trackpad.threshold");
    dragThresholdTo(sliderRight() + 40);
    EXPECT_TRUE(shows("trackpad.threshold", "0.25"));
    EXPECT_TRUE(savedHolds([](const auto &t) {
        return t.threshold == TrackpadConfiguration::largestThreshold;
    })) << saved().threshold;
    openSubPage("trackpad.page.recognition", "trackpad.canvas");
    swipe(device, 3, 0.5, -0.15);
    expectNoGestureAfter(device, "三指右滑");
    swipe(device, 3, 0.5, -0.3);
    EXPECT_TRUE(shows("trackpad.lastGesture", "三指左滑")) << "a long swipe still counts at 0.25";

    click("trackpad.page.settings");
    control({"multitouch", "unplug", device});
    click("trackpad.reconnect");
    EXPECT_TRUE(shows("trackpad.deviceState", "尚未检测到本机触控板 · 连接后自动检测"));
    EXPECT_TRUE(controls().waitFor("trackpad.deviceHint", programTimeout));
    EXPECT_TRUE(shows("trackpad.devices", noDevice));
    plug();
    click("trackpad.reconnect");
    EXPECT_TRUE(shows("trackpad.deviceState", "触控设备已连接"));
    EXPECT_TRUE(gone("trackpad.deviceHint"));
    EXPECT_TRUE(shows("trackpad.devices", oneDevice));

    click("trackpad.systemSettings");
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto &entry : control({"opens"}))
                if (entry.dump().find("com.apple.Trackpad-Settings.extension") != std::string::npos)
                    return true;
            return false;
        },
        programTimeout))
        << control({"opens"}).dump();
}

// Each sub-page and the mapping editor in light and dark at 1140 × 820: the cards stand out from
// the window's background in both, and the dark window is dark.
TEST_F(TrackpadPageE2E, EveryPageAndTheEditorInLightAndDark) {
    startOn(trackpad({mapping(3, Motion::right, Domvel::Action::rightHalf, "desk"),
                      mapping(4, Motion::up, Domvel::Action::missionControl)}));
    struct Page {
        const char *name, *segment, *inside;
        QPoint offset; // from the control's top-left corner into its card
    };
    for (const bool dark : {false, true}) {
        setDark(dark);
        // The page made anew with the appearance, as a person reopening it would see it.
        click("sidebar.mouse");
        ASSERT_TRUE(gone("trackpad.title"));
        click("sidebar.trackpad");
        ASSERT_TRUE(controls().waitFor("trackpad.title", programTimeout));
        const std::string look = dark ? "-dark" : "-light";
        for (const Page page :
             {Page{"mappings", "trackpad.page.mappings", "trackpad.mapping.0", {4, 4}},
              Page{"recognition", "trackpad.page.recognition", "trackpad.canvas", {-10, 20}},
              Page{"settings", "trackpad.page.settings", "trackpad.threshold", {-10, 8}}}) {
            click(page.segment);
            ASSERT_TRUE(controls().waitFor(page.inside, programTimeout)) << page.name;
            const auto inside = controls().find(page.inside);
            const auto title = controls().find("trackpad.title");
            ASSERT_TRUE(inside && title);
            const QPoint card = inCapture(QPointF((*inside)["frame"]["x"].get<double>(),
                                                  (*inside)["frame"]["y"].get<double>())) +
                                page.offset;
            const QPoint background = inCapture(QPointF((*title)["frame"]["x"].get<double>(),
                                                        (*title)["frame"]["y"].get<double>())) +
                                      QPoint(-12, 0);
            const std::string name = "trackpad-" + std::string(page.name) + look;
            const QImage image = capture(name);
            ASSERT_EQ(image.size(), QSize(1140, 820)) << name;
            EXPECT_NE(lightness(image, card), lightness(image, background)) << name;
            if (dark)
                EXPECT_LT(lightness(image, background), 90) << name;
            else
                EXPECT_GT(lightness(image, card), 240) << name;
        }
        click("trackpad.page.mappings");
        click("trackpad.mapping.0.edit");
        ASSERT_TRUE(controls().waitFor("mappingEditor.save", programTimeout));
        const auto note = controls().find("mappingEditor.note");
        ASSERT_TRUE(note.has_value());
        const QImage sheet = capture("trackpad-editor" + look);
        ASSERT_EQ(sheet.size(), QSize(1140, 820));
        const QPoint beside =
            inCapture(QPointF((*note)["frame"]["x"].get<double>() - 12, (*note)["frame"]["y"].get<double>()));
        if (dark)
            EXPECT_LT(lightness(sheet, beside), 90) << "the sheet follows the appearance";
        else
            EXPECT_GT(lightness(sheet, beside), 200) << "the sheet follows the appearance";
        pressTitled("取消", "AXButton");
        ASSERT_TRUE(gone("mappingEditor.save"));
    }
}

class TrackpadPageOnALaptop : public TrackpadPageE2E {
protected:
    Json sessionConfiguration() const override {
        return onALaptopDisplay(TrackpadPageE2E::sessionConfiguration());
    }
};

// The mapping sheet at its tallest ("打开 / 切换应用" with its application and a note) on a
// 1440 × 900 display: it ends above the Dock with 删除, 取消 and 保存映射 in view, and 取消 closes it.
TEST_F(TrackpadPageOnALaptop, TheTallestMappingSheetStaysOnTheScreen) {
    auto tallest = mapping(3, Motion::right, Domvel::Action::openApplication, "打开备忘录");
    tallest.resource = "/System/Applications/Notes.app";
    tallest.applicationBundleID = "com.apple.Notes";
    startOn(trackpad({tallest}));
    click("trackpad.mapping.0.edit");
    ASSERT_TRUE(controls().waitFor("mappingEditor.save", programTimeout));
    std::string failing;
    EXPECT_TRUE(sheetFits({"mappingEditor.delete", "取消", "mappingEditor.save"}, failing)) << failing;
    const auto cancel = controls().findTitled("取消");
    ASSERT_TRUE(cancel.has_value());
    clickAtScreen(centreOf(*cancel));
    EXPECT_TRUE(gone("mappingEditor.save"));
}

} // namespace
