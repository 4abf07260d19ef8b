// The mouse page's gesture section in the program itself: driven with the session's mouse and
// keyboard at the places its own Accessibility tree gives, read back through that tree, the saved
// "tavrin.json", the input fixture's window and captures of the screen.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"
#include "Tavrin/Settings/Mouse/MousePatternPreview.h"

#include <QColor>
#include <QLineF>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Json = nlohmann::json;
using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *rightHalfTitle = "窗口右半屏";
constexpr const char *fixtureName = "Input Fixture";

MouseGestureConfiguration gestures(std::vector<MouseGestureRule> rules,
                                   std::vector<LunketCore::AppScope> apps = {}) {
    MouseGestureConfiguration c;
    c.enabled = true;
    c.apps = std::move(apps);
    c.rules = std::move(rules);
    return c;
}

MouseGestureRule rule(const std::string &name, MousePattern pattern, Domvel::Action action, bool enabled,
                      const std::string &scope = "*") {
    MouseGestureRule r(name, pattern, action);
    r.enabled = enabled;
    r.bundleID = scope;
    return r;
}

bool isPink(QColor c) {
    return c.red() > 215 && c.green() < 100 && c.blue() > 50 && c.blue() < 140;
}

// The default accent, terracotta, in light and dark; Qt's own highlight (a blue) is not it.
bool isAccent(QColor c) {
    return c.red() > c.blue() + 50 && c.red() > c.green() + 30;
}

// Drawn ink: far from the background and not the start mark.
bool isInk(QColor c, QColor background) {
    const int far = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue());
    return far > 90 && !isPink(c);
}

class MouseGesturePageE2E : public SettingsWindow {
protected:
    // The program started over a document holding these gestures, its gesture tap listening, and
    // the mouse page's gesture section on screen.
    void startOnGestures(const MouseGestureConfiguration &configuration) {
        Quenlar::ConfigurationDocument document;
        document.mouseGestures = configuration;
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        startProgram();
        waitForGestureTap();
        openGestures();
    }
    void openGestures() {
        click("sidebar.mouse");
        ASSERT_TRUE(controls().waitFor("mouse.section.gestures", programTimeout));
        click("mouse.section.gestures");
        ASSERT_TRUE(controls().waitFor("mouseGesture.listTitle", programTimeout));
    }
    // The gesture tap beside the wheel's, so no stroke is made before it listens.
    void waitForGestureTap() {
        ASSERT_TRUE(
            waitFor([&] { return enabledTapPointsOf(program).count(sessionTap) >= 2; }, programTimeout))
            << tapsOf(program).dump();
    }

    // The saved document's gesture section.
    MouseGestureConfiguration saved() {
        try {
            return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"))
                .mouseGestures;
        } catch (const std::exception &) {
            return {};
        }
    }

    void clickTitled(const std::string &title, const char *button = "left") {
        std::optional<Json> node;
        ASSERT_TRUE(
            waitFor([&] { return (node = controls().findTitled(title)).has_value(); }, programTimeout))
            << title;
        clickAtScreen(centreOf(*node), button);
    }
    // Whether the control comes to show `value` (its AXValue as `ProgramControls::value` reads it).
    bool shows(const std::string &identifier, const std::string &value) {
        return waitFor([&] { return controls().value(identifier) == value; }, programTimeout);
    }
    bool gone(const std::string &identifier) {
        return waitFor([&] { return !controls().find(identifier).has_value(); }, programTimeout);
    }

    // A right-button stroke through `points` (screen points), moved in steps of at most 10 points.
    void stroke(const std::vector<QPointF> &points) {
        control({"mouse", "move", std::to_string(points.front().x()), std::to_string(points.front().y())});
        control({"mouse", "down", "right"});
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QLineF leg(points[i - 1], points[i]);
            const int steps = std::max(1, int(leg.length() / 10));
            for (int s = 1; s <= steps; ++s) {
                const QPointF at = leg.pointAt(double(s) / steps);
                control({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
            }
        }
        control({"mouse", "up", "right"});
    }
    // Down, then to the right, from `start`.
    static std::vector<QPointF> lShape(QPointF start) {
        return {start, start + QPointF(0, 120), start + QPointF(180, 120)};
    }

    // The action chosen in the editor's pop-up as a person would, by a click and the keys.
    void chooseAction(const std::string &title) {
        chooseInPopUp("mouseGesture.editor.action", title);
        ASSERT_TRUE(shows("mouseGesture.editor.action", title));
    }

    static QPointF centreOfWindow(const Json &window) {
        const Json &f = window["frame"];
        return {f[0].get<double>() + f[2].get<double>() / 2, f[1].get<double>() + f[3].get<double>() / 2};
    }

    // A screen point in the settings window's captures.
    QPoint inCapture(QPointF screen) {
        const auto window = mainWindow(program);
        return window ? (screen -
                         QPointF((*window)["frame"][0].get<double>(), (*window)["frame"][1].get<double>()))
                            .toPoint()
                      : screen.toPoint();
    }
    // The preview drawn at the control `identifier` shows `points`: the pink start mark on the first,
    // ink half way along and at the last (never pink there, and in the accent), so the capture tells
    // where the stroke starts and which way it goes.
    void expectPreview(const QImage &image, const Json &node, const std::vector<Sorvik::MousePoint> &points,
                       const std::string &what) {
        const Json &f = node["frame"];
        const QPointF origin(f["x"].get<double>(), f["y"].get<double>());
        const auto placed = Tavrin::MousePatternPreview::place(
            points, QSizeF(f["width"].get<double>(), f["height"].get<double>()));
        const QColor background(image.pixel(inCapture(origin + QPointF(1, 1))));
        const auto pixel = [&](QPointF at) { return QColor(image.pixel(inCapture(origin + at))); };
        EXPECT_TRUE(isPink(pixel(placed.front())))
            << what << " start " << pixel(placed.front()).name().toStdString();
        EXPECT_TRUE(isInk(pixel(placed.back()), background) && isAccent(pixel(placed.back())))
            << what << " end " << pixel(placed.back()).name().toStdString();
        const QPointF between = placed.size() == 2 ? (placed[0] + placed[1]) / 2 : placed[placed.size() / 2];
        EXPECT_TRUE(isInk(pixel(between), background))
            << what << " middle " << pixel(between).name().toStdString();
    }
    void expectPreview(const QImage &image, const std::string &identifier,
                       const std::vector<Sorvik::MousePoint> &points) {
        const auto node = controls().find(identifier);
        ASSERT_TRUE(node.has_value()) << identifier;
        expectPreview(image, *node, points, identifier);
    }

private:
};

// The section picker switches between scrolling and gestures. A rule of a built-in pattern (向右)
// bound to "窗口右半屏" in its editor and switched on: saved at once, and the next rightward stroke over the
// input fixture moves its window to the right half. Its row's switch then disables it and "删除" removes it,
// each straight into "tavrin.json".
TEST_F(MouseGesturePageE2E, APatternRuleBoundToAnActionMovesTheFixtureThenIsDisabledAndDeleted) {
    startOnGestures(gestures({rule("后退", MousePattern::right, Domvel::Action::back, false)}));
    click("mouse.section.scroll");
    ASSERT_TRUE(gone("mouseGesture.listTitle")) << "the scrolling section replaces the gestures";
    EXPECT_FALSE(controls().find("mouseGesture.add").has_value());
    openGestures();
    EXPECT_TRUE(shows("mouseGesture.listTitle", "手势映射 · 所有应用"));
    EXPECT_TRUE(shows("mouseGesture.rule.summary", "右键 · → → 后退"));
    EXPECT_EQ(controls().title("mouseGesture.rule.preview"), "向右：→，红点为起点");
    EXPECT_EQ(controls().value("mouseGesture.rule.enabled"), "0");

    click("mouseGesture.rule.edit");
    ASSERT_TRUE(shows("mouseGesture.editor.headline", "向右 · →"));
    EXPECT_EQ(controls().value("mouseGesture.editor.caption"), "右键 · 红点为起点");
    EXPECT_TRUE(controls().enabled("mouseGesture.editor.save")) << "a stored rule saves without recording";
    chooseAction(rightHalfTitle);
    click("mouseGesture.editor.enabled");
    ASSERT_TRUE(shows("mouseGesture.editor.enabled", "1"));
    click("mouseGesture.editor.save");
    ASSERT_TRUE(gone("mouseGesture.editor.save")) << "the sheet closes on a save the store took";
    ASSERT_TRUE(savedHolds([](const Quenlar::ConfigurationDocument &d) {
        return d.mouseGestures.rules.size() == 1 && d.mouseGestures.rules[0].enabled;
    }));
    ASSERT_EQ(saved().rules.size(), 1u);
    EXPECT_EQ(saved().rules[0].action, Domvel::Action::rightHalf);
    EXPECT_TRUE(saved().rules[0].enabled);
    EXPECT_EQ(saved().rules[0].pattern, MousePattern::right);
    EXPECT_TRUE(shows("mouseGesture.rule.summary", std::string("右键 · → → ") + rightHalfTitle));

    const Json window = startFixture();
    const QPointF centre = centreOfWindow(window);
    stroke({centre, centre + QPointF(160, 0)});
    EXPECT_TRUE(waitFor([&] { return fixtureOnTheRightHalf(); }, programTimeout)) << fixtureWindow().dump();

    control({"activate", std::to_string(program)});
    ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
    click("mouseGesture.rule.enabled");
    EXPECT_TRUE(
        waitFor([&] { return saved().rules.size() == 1 && !saved().rules[0].enabled; }, programTimeout));
    EXPECT_TRUE(shows("mouseGesture.rule.enabled", "0")) << "a disabled rule stays listed";
    click("mouseGesture.rule.delete");
    EXPECT_TRUE(waitFor([&] { return saved().rules.empty(); }, programTimeout));
    EXPECT_TRUE(gone("mouseGesture.rule.edit"));
    EXPECT_TRUE(shows("mouseGesture.empty", "此应用尚无手势规则。添加规则后，可覆盖对应的全局手势。"));
}

// "添加手势" opens the editor with the recording sheet on top; an L drawn with the right button on
// its canvas (the gesture tap in practice mode leaves it to the canvas) is used as the trigger, bound
// to "窗口右半屏" and saved with its stroke; the previews of the editor and of the new row draw it
// from a pink start at its top, and the same L drawn over the input fixture moves its window.
TEST_F(MouseGesturePageE2E, AStrokeRecordedOnTheCanvasBecomesARuleThatMovesTheFixture) {
    startOnGestures(gestures({}));
    EXPECT_TRUE(shows("mouseGesture.empty", "此应用尚无手势规则。添加规则后，可覆盖对应的全局手势。"));
    click("mouseGesture.add");
    ASSERT_TRUE(shows("mouseGesture.practice.result", "在画板内按住右键或中键绘制，松开查看识别结果。"))
        << "a new rule opens the recording sheet at once";
    EXPECT_EQ(controls().title("mouseGesture.practice.close"), "取消");
    EXPECT_FALSE(controls().enabled("mouse-gesture-use"));
    const auto canvas = controls().find("mouseGesture.practice.canvas");
    ASSERT_TRUE(canvas.has_value());
    const QPointF corner((*canvas)["frame"]["x"].get<double>(), (*canvas)["frame"]["y"].get<double>());
    stroke(lShape(corner + QPointF(150, 70)));
    ASSERT_TRUE(shows("mouseGesture.practice.result", "已录制：右键 · 一笔轨迹"));
    EXPECT_TRUE(controls().enabled("mouse-gesture-use"));
    const QImage recording = capture("mouse-gesture-recording");
    const QColor start(recording.pixel(inCapture(corner + QPointF(150, 70))));
    EXPECT_TRUE(isPink(start)) << "the canvas marks where the stroke began " << start.name().toStdString();

    click("mouse-gesture-use");
    ASSERT_TRUE(shows("mouseGesture.editor.headline", "已录制的鼠标轨迹"));
    EXPECT_EQ(controls().value("mouseGesture.editor.caption"), "右键 · 红点为起点");
    EXPECT_EQ(controls().title("mouseGesture.editor.record"), "重新录制…");
    chooseAction(rightHalfTitle);
    const QImage editor = capture("mouse-gesture-editor-recorded");
    const std::vector<Sorvik::MousePoint> l = {{0, 0}, {0, 60}, {0, 120}, {90, 120}, {180, 120}};
    expectPreview(editor, "mouseGesture.editor.preview", Sorvik::MouseStroke::make(l, 28)->points());
    click("mouseGesture.editor.save");
    ASSERT_TRUE(gone("mouseGesture.editor.save"));
    ASSERT_TRUE(savedHolds([](const Quenlar::ConfigurationDocument &d) {
        return d.mouseGestures.rules.size() == 1 && d.mouseGestures.rules[0].recordedStroke.has_value();
    }));
    const auto rules = saved().rules;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].name, "新手势");
    EXPECT_EQ(rules[0].action, Domvel::Action::rightHalf);
    EXPECT_TRUE(rules[0].enabled);
    ASSERT_TRUE(rules[0].recordedStroke.has_value());
    EXPECT_EQ(rules[0].button.rawValue(), 1) << "the right button";
    EXPECT_TRUE(shows("mouseGesture.rule.summary", std::string("右键 · 已录制轨迹 → ") + rightHalfTitle));
    EXPECT_EQ(controls().title("mouseGesture.rule.preview"), "已录制的鼠标轨迹，红点为起点");
    expectPreview(capture("mouse-gesture-recorded-row"), "mouseGesture.rule.preview",
                  rules[0].recordedStroke->points());

    const Json window = startFixture();
    stroke(lShape(centreOfWindow(window) - QPointF(90, 60)));
    EXPECT_TRUE(waitFor([&] { return fixtureOnTheRightHalf(); }, programTimeout)) << fixtureWindow().dump();
}

// An application added from the sidebar's menu is appended and selected; removing another one,
// once its alert is confirmed, takes its rules with it and selects all applications again, while
// the global rules stay.
TEST_F(MouseGesturePageE2E, AnAddedScopeIsSelectedAndARemovedOneTakesItsRules) {
    const std::string fixture(SimDesktopFixtures::inputFixture);
    startOnGestures(gestures({rule("后退", MousePattern::right, Domvel::Action::back, true),
                              rule("最大化", MousePattern::up, Domvel::Action::maximize, true, fixture)},
                             {{fixture, fixtureName, ""}}));
    auto row = controls().findTitled(fixtureName);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value("description", Json()), "1 条规则");
    EXPECT_EQ(controls().findTitled("所有应用")->value("description", Json()), "1 条规则");
    clickTitled(fixtureName);
    EXPECT_TRUE(shows("mouseGesture.listTitle", std::string("手势映射 · ") + fixtureName));
    EXPECT_TRUE(shows("mouseGesture.rule.summary", "右键 · ↑ → 窗口最大化"));

    clickTitled("添加应用");
    pressTitled("访达（Finder）");
    ASSERT_TRUE(waitFor([&] { return saved().apps.size() == 2; }, programTimeout));
    const LunketCore::AppScope finder = saved().apps[1];
    EXPECT_EQ(finder.id, "com.apple.finder");
    EXPECT_TRUE(shows("mouseGesture.listTitle", "手势映射 · " + finder.name)) << "the new scope is selected";
    EXPECT_TRUE(controls().findTitled(finder.name).has_value());

    control({"panel", "answer", "alert", "1"});
    clickTitled(fixtureName, "right");
    pressTitled("移除应用及其鼠标手势…");
    ASSERT_TRUE(waitFor([&] { return saved().apps.size() == 1; }, programTimeout));
    EXPECT_EQ(saved().apps[0].id, "com.apple.finder");
    ASSERT_EQ(saved().rules.size(), 1u) << "the application's rule went with it";
    EXPECT_EQ(saved().rules[0].name, "后退");
    EXPECT_TRUE(shows("mouseGesture.listTitle", "手势映射 · 所有应用"));
    EXPECT_TRUE(waitFor([&] { return !controls().findTitled(fixtureName).has_value(); }, programTimeout));
    const Json alerts = control({"panel", "log"});
    EXPECT_NE(alerts.dump().find("移除此应用及其鼠标手势？"), std::string::npos) << alerts.dump();
}

// The section, its practice sheet with the examples popover, and the rule editor in light and dark
// at 1140 × 820. In every picture the previews start at a pink mark and run their pattern's way:
// the row's L, the sixteen examples and the editor's tile; a stroke on the practice canvas is drawn
// from a pink start and runs no action (the L rule would close the front window).
TEST_F(MouseGesturePageE2E, TheSectionItsSheetsAndTheExamplesInLightAndDark) {
    startOnGestures(gestures({rule("关闭标签", MousePattern::l, Domvel::Action::closeTab, true)}));
    for (const bool dark : {false, true}) {
        const std::string mode = dark ? "dark" : "light";
        setDark(dark);
        // The page is made anew with the appearance, as a person reopening it would see it.
        click("sidebar.keyboard");
        ASSERT_TRUE(gone("mouseGesture.listTitle"));
        openGestures();
        ASSERT_TRUE(controls().waitFor("mouseGesture.rule.preview"));
        const QImage section = capture("mouse-gestures-" + mode);
        ASSERT_EQ(section.size(), QSize(1140, 820));
        expectPreview(section, "mouseGesture.rule.preview", MousePattern(MousePattern::l).preview());
        const Json title = *controls().find("mouseGesture.listTitle");
        const QPointF besideTitle(title["frame"]["x"].get<double>() + title["frame"]["width"].get<double>() +
                                      30,
                                  centreOf(title).y());
        EXPECT_EQ(dark, lightness(section, inCapture(besideTitle)) < 90) << mode << " page background";

        click("mouseGesture.practice");
        ASSERT_TRUE(shows("mouseGesture.practice.result", "在画板内按住右键或中键绘制，松开查看识别结果。"));
        EXPECT_EQ(controls().title("mouseGesture.practice.close"), "完成");
        EXPECT_FALSE(controls().find("mouse-gesture-use").has_value()) << "practice mode has no use button";
        const auto canvas = controls().find("mouseGesture.practice.canvas");
        ASSERT_TRUE(canvas.has_value());
        const QPointF start =
            QPointF((*canvas)["frame"]["x"].get<double>(), (*canvas)["frame"]["y"].get<double>()) +
            QPointF(200, 80);
        stroke(lShape(start));
        ASSERT_TRUE(shows("mouseGesture.practice.result", "已录制：右键 · 一笔轨迹"));
        const QImage practice = capture("mouse-gesture-practice-" + mode);
        EXPECT_TRUE(isPink(QColor(practice.pixel(inCapture(start)))));
        const QColor end(practice.pixel(inCapture(lShape(start).back() - QPointF(4, 0))));
        EXPECT_GT(end.blue(), end.red() + 40) << "an indigo trail " << end.name().toStdString();
        EXPECT_TRUE(mainWindow(program).has_value()) << "the stroke ran no action";

        click("mouseGesture.examples");
        ASSERT_TRUE(controls().waitFor("mouseGesture.examples.popover"));
        const QImage examples = capture("mouse-gesture-examples-" + mode);
        const auto cells = controls().findAll([](const Json &node) {
            return node.value("identifier", "").rfind("mouseGesture.example.", 0) == 0;
        });
        ASSERT_EQ(cells.size(), 16u);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const MousePattern pattern = MousePattern::allCases()[i];
            EXPECT_EQ(cells[i]["identifier"], "mouseGesture.example." + std::string(pattern.rawValue()));
            expectPreview(examples, cells[i], pattern.preview(), mode + " " + std::string(pattern.title()));
        }
        pressWith({}, KeyCode::Escape);
        ASSERT_TRUE(gone("mouseGesture.examples.popover"));
        click("mouseGesture.practice.close");
        ASSERT_TRUE(gone("mouseGesture.practice.canvas"));

        click("mouseGesture.rule.edit");
        ASSERT_TRUE(shows("mouseGesture.editor.headline", "L 形 · ↓ →"));
        const QImage editor = capture("mouse-gesture-editor-" + mode);
        expectPreview(editor, "mouseGesture.editor.preview", MousePattern(MousePattern::l).preview());
        pressWith({}, KeyCode::Escape);
        ASSERT_TRUE(gone("mouseGesture.editor.save"));
    }
}

class MouseGesturePageOnALaptop : public MouseGesturePageE2E {
protected:
    Json sessionConfiguration() const override {
        return onALaptopDisplay(MouseGesturePageE2E::sessionConfiguration());
    }
};

// The gesture sheet at its tallest ("打开 / 切换应用" with its application, a long note) on a
// 1440 × 900 display: it ends above the Dock with its switch, 取消 and 保存手势 in view, and 取消
// closes it.
TEST_F(MouseGesturePageOnALaptop, TheTallestGestureSheetStaysOnTheScreen) {
    auto tallest = rule("打开备忘录", MousePattern::l, Domvel::Action::openApplication, true);
    tallest.resource = "/System/Applications/Notes.app";
    tallest.applicationBundleID = "com.apple.Notes";
    tallest.note = "第一行\n第二行\n第三行\n第四行\n第五行";
    startOnGestures(gestures({tallest}));
    click("mouseGesture.rule.edit");
    ASSERT_TRUE(controls().waitFor("mouseGesture.editor.save", programTimeout));
    std::string failing;
    EXPECT_TRUE(sheetFits({"mouseGesture.editor.enabled", "取消", "mouseGesture.editor.save"}, failing))
        << failing;
    clickTitled("取消");
    EXPECT_TRUE(gone("mouseGesture.editor.save"));
}

} // namespace
