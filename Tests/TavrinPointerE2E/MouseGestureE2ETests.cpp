#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Base/Json.h"
#include "Platform/OwnEventMarkers.h"
#include "Tavrin/Pointer/MouseGestureStore.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <future>

using Json = nlohmann::json;
using Sorvik::MouseGestureButton;
using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
using Tavrin::MouseGestureStore;
using TestSupport::waitFor;

namespace {

constexpr auto stateFile = "state.json";
constexpr std::int64_t replayed = Platform::EventMarker::ClickReplay;
const std::string fixtureID(SimDesktopFixtures::inputFixture);

MouseGestureRule fixtureRule(const char *name, MousePattern pattern, Domvel::Action action,
                             MouseGestureButton button = MouseGestureButton::right,
                             std::uint64_t modifiers = 0) {
    MouseGestureRule rule(name, pattern, action);
    rule.bundleID = fixtureID;
    rule.enabled = true;
    rule.button = button;
    rule.modifiers = modifiers;
    return rule;
}

// A recorded "right, then down" with Command held: no pattern rule competes with it.
MouseGestureRule recordedRule() {
    auto rule = fixtureRule("录制的直角", MousePattern::l, Domvel::Action::maximize,
                            MouseGestureButton::right, SystemValues::EventFlag::Command);
    rule.recordedStroke = Sorvik::MouseStroke::make(
        std::vector<Sorvik::MousePoint>{{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}}, 28);
    return rule;
}

MouseGestureConfiguration fixtureRules() {
    MouseGestureConfiguration c;
    c.enabled = true;
    c.apps = {{fixtureID, "Input Fixture", ""}};
    c.rules = {
        fixtureRule("右半屏", MousePattern::right, Domvel::Action::rightHalf),
        fixtureRule("中键最大化", MousePattern::up, Domvel::Action::maximize, MouseGestureButton::middle),
        fixtureRule("选项左半屏", MousePattern::down, Domvel::Action::leftHalf, MouseGestureButton::right,
                    SystemValues::EventFlag::Alternate),
        recordedRule()};
    return c;
}

// The program's mouse-gesture store in this test process, as an application of a private session,
// with the input fixture in front and rules for it; the fixture records the button events reaching
// it, and the session the windows' frames.
class MouseGestures : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        // The store's tap answers on this thread, which the test shares with its own waiting on a
        // loaded machine: the system's own time-out, not the tests' short one.
        control({"config", "set", "tapTimeout", "1.0"});
        ASSERT_NO_FATAL_FAILURE(startStore());
        auto &fixture = start(inRoot(SimDesktopFixtures::inputFixtureExecutable), {output().string()});
        ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("commandNonce"); }));
        fixturePid = fixture.pid();
        ASSERT_TRUE(waitFor([&] { return frontPid() == fixturePid; }));
        const Json s = reset();
        origin = {s["x"].get<double>(), s["y"].get<double>()};
    }
    virtual void startStore() {
        store = std::make_unique<MouseGestureStore>(program(), output() / "data");
        store->applyConfiguration(fixtureRules());
        store->refresh(true);
        ASSERT_TRUE(store->listening());
    }
    void TearDown() override {
        // An action still moving a window needs the session.
        if (store)
            waitFor([&] { return !store->isRunningAction(); });
        store.reset();
        FixtureAppsSession::TearDown();
    }

    // Clears the fixture's record of events and brings it to the front.
    Json reset() {
        const std::string nonce = "5A1D2E3F-4A5B-4C6D-8E9F-" + std::to_string(100000000000 + ++commands);
        writeAtomically("command.json", Json{{"nonce", nonce}}.dump());
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s["commandNonce"] == nonce; }));
        return read(stateFile);
    }

    // Presses `button` at the origin, moves through `path` (offsets from it) and releases there;
    // `held` keys are held throughout, `midway` keys are pressed after the first half of the path.
    void stroke(const std::vector<SystemValues::Point> &path, const std::string &button = "right",
                const std::vector<std::string> &held = {}, const std::vector<std::string> &midway = {}) {
        std::vector<std::vector<std::string>> commands{pointer(0, 0)};
        for (const auto &key : held)
            commands.push_back({"key", "down", key});
        commands.push_back({"mouse", "down", button});
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i == path.size() / 2)
                for (const auto &key : midway)
                    commands.push_back({"key", "press", key});
            commands.push_back(pointer(path[i].x, path[i].y));
        }
        commands.push_back({"mouse", "up", button});
        for (const auto &key : held)
            commands.push_back({"key", "up", key});
        controlAside(commands);
    }
    std::vector<std::string> pointer(double dx, double dy) const {
        return {"mouse", "move", std::to_string(origin.x + dx), std::to_string(origin.y + dy)};
    }

    // The server answers an input command once the event has passed the taps, and the store's tap
    // answers on this thread: the commands go from another thread while this one runs the loop.
    void controlAside(const std::vector<std::vector<std::string>> &commands) {
        auto done = std::async(std::launch::async, [&] {
            for (const auto &command : commands)
                control(command);
        });
        waitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(20));
        done.get();
    }

    // Waits until `probe` holds for the store's feedback, letting the tap's callbacks run meanwhile.
    bool feedbackIs(const std::string &text) {
        return waitFor([&] { return store->feedback() == text; }, std::chrono::seconds(5));
    }

    // The button events that reached the fixture once it has stopped receiving any (none after 2 s).
    Json buttonEvents() {
        Json last;
        waitFor(
            [&] {
                Json now = read(stateFile).value("events", Json::array());
                const bool settled = now == last && !now.empty();
                last = std::move(now);
                return settled;
            },
            std::chrono::seconds(2), std::chrono::milliseconds(200));
        return last;
    }

    Json windowRecord(pid_t pid) {
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == pid && w["level"] == 0)
                return w;
        return nullptr;
    }

    std::unique_ptr<MouseGestureStore> store;
    pid_t fixturePid = 0;
    SystemValues::Point origin;
    int commands = 0;
};

const std::vector<SystemValues::Point> rightward{{20, 0}, {50, 0}, {80, 0}, {110, 0}, {140, 0}, {160, 0}};
const std::vector<SystemValues::Point> leftward{{-20, 0}, {-50, 0}, {-80, 0}, {-110, 0}};
const std::vector<SystemValues::Point> upward{{0, -20}, {0, -40}, {0, -60}, {0, -80}};
const std::vector<SystemValues::Point> downward{{0, 20}, {0, 50}, {0, 80}, {0, 110}, {0, 140}};
const std::vector<SystemValues::Point> rightThenDown{{25, 0},   {50, 0},   {75, 0},   {100, 0},
                                                     {100, 25}, {100, 50}, {100, 75}, {100, 100}};

struct Gesture {
    const char *name;
    std::vector<SystemValues::Point> path;
    std::string button;
    std::vector<std::string> held;
    std::vector<std::string> midway;
    std::string feedback;
};

class MouseGestureKinds : public MouseGestures, public testing::WithParamInterface<Gesture> {};

// Whatever the stroke ends in, the fixture receives none of its button events.
TEST_P(MouseGestureKinds, EndWithTheirExactFeedback) {
    const auto &g = GetParam();
    stroke(g.path, g.button, g.held, g.midway);
    EXPECT_TRUE(feedbackIs(g.feedback)) << store->feedback();
    EXPECT_EQ(buttonEvents(), Json::array());
}

// Key codes: 58 Option, 55 Command, 53 Escape.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseGestureKinds,
    testing::Values(
        Gesture{"middle_button", upward, "other", {}, {}, "↑ → 中键最大化"},
        Gesture{"option_held", downward, "right", {"58"}, {}, "↓ → 选项左半屏"},
        Gesture{"recorded_with_command", rightThenDown, "right", {"55"}, {}, "已录制轨迹 → 录制的直角"},
        Gesture{"unrecognised", leftward, "right", {}, {}, "未找到明确匹配的手势，未执行动作"},
        Gesture{"escape_midway", rightward, "right", {}, {"53"}, "手势已取消，未执行动作"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MouseGestures, ARightStrokeRunsItsRuleWithoutReachingTheFixture) {
    const Json display = control({"displays"})[0];
    stroke(rightward);
    ASSERT_TRUE(feedbackIs("→ → 右半屏"));
    EXPECT_EQ(buttonEvents(), Json::array());
    ASSERT_TRUE(waitFor([&] {
        const Json w = windowRecord(fixturePid);
        const auto &screen = display["frame"];
        return !w.is_null() &&
               w["frame"][0].get<double>() == screen[0].get<double>() + screen[2].get<double>() / 2;
    }));
}

TEST_F(MouseGestures, ARightClickArrivesOnceMarkedAfterTheRelease) {
    stroke({});
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["events"].size() == 2; }));
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(1)) << "in time";
    EXPECT_EQ(buttonEvents(),
              Json::array({{{"type", 3}, {"userData", replayed}}, {{"type", 4}, {"userData", replayed}}}));
    EXPECT_EQ(read(stateFile)["menuRequests"], 1);
    EXPECT_EQ(store->feedback(), MouseGestureStore::initialFeedback);
}

// The Finder stand-in's window comes in front of the fixture's, under the same stroke.
TEST_F(MouseGestures, OverTheFinderStandInTheStrokeArrivesUntouched) {
    control({"log", "deliveries", "on"});
    control({"activate", "com.apple.finder"});
    const pid_t finder = control({"front"})["pid"];
    ASSERT_TRUE(waitFor([&] { return frontPid() == finder; }));
    stroke(rightward);
    Json types;
    ASSERT_TRUE(waitFor([&] {
        types = Json::array();
        for (const auto &delivery : control({"deliveries", std::to_string(finder)}))
            if (delivery["type"] != 5)
                types.push_back(delivery["type"]);
        return !types.empty() && types.back() == 4;
    }));
    EXPECT_EQ(types, Json::array({3, 7, 7, 7, 7, 7, 7, 4}));
    EXPECT_EQ(store->feedback(), MouseGestureStore::initialFeedback);
    EXPECT_EQ(buttonEvents(), Json::array());
}

// The store with its trail in a program of its own on the desktop's Qt platform, over the same
// fixture: what a user sees while drawing.
class GestureTrail : public MouseGestures {
protected:
    void startStore() override {
        const auto data = output() / "data";
        std::filesystem::create_directories(data);
        writeAtomically("data/" + std::string(MouseGestureStore::fileName),
                        Base::Json::write(fixtureRules().toJson()));
        trailProgram = start(GESTURE_TRAIL_PROGRAM, {data.string()}).pid();
        ASSERT_TRUE(waitForOutput("data/trail.json", [](const Json &s) { return s["listening"] == true; }));
    }

    // The trail program's windows that are on screen.
    Json visibleTrails() {
        Json out = Json::array();
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == trailProgram && w["visible"] == true)
                out.push_back(w);
        return out;
    }

    pid_t trailProgram = 0;
};

// The indigo of the trail at 0.85 over the fixture's white text area.
bool isTrail(const QColor &c) {
    return std::abs(c.red() - 97) < 40 && std::abs(c.green() - 95) < 40 && c.blue() > 180;
}

TEST_F(GestureTrail, AScreenshotMidStrokeShowsTheTrailWhichGoesAtTheRelease) {
    std::vector<std::vector<std::string>> press{pointer(0, 0), {"mouse", "down", "right"}};
    for (const auto &p : rightward)
        press.push_back(pointer(p.x, p.y));
    controlAside(press);
    ASSERT_TRUE(waitFor([&] { return visibleTrails().size() == 1; }));
    const Json trail = visibleTrails()[0];
    EXPECT_FALSE(trail["canBecomeKey"].get<bool>());
    EXPECT_TRUE(trail["clickThrough"].get<bool>());
    EXPECT_GT(trail["level"].get<int>(), 0);

    // Frames reach the screen at most ten times a second.
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = QImage(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
            return !shot.isNull() && isTrail(shot.pixelColor(int(origin.x + 100), int(origin.y)));
        },
        std::chrono::seconds(10), std::chrono::milliseconds(200)));
    for (const auto &p : rightward)
        EXPECT_TRUE(isTrail(shot.pixelColor(int(origin.x + p.x), int(origin.y + p.y)))) << p.x;
    EXPECT_FALSE(isTrail(shot.pixelColor(int(origin.x + 100), int(origin.y + 20))));
    const QColor start = shot.pixelColor(int(origin.x), int(origin.y));
    EXPECT_GT(start.red(), 200) << "the start mark is pink";

    const double before = windowRecord(fixturePid)["frame"][0];
    controlAside({{"mouse", "up", "right"}});
    EXPECT_TRUE(
        waitForOutput("data/trail.json", [](const Json &s) { return s["feedback"] == "→ → 右半屏"; }));
    EXPECT_TRUE(waitFor([&] { return visibleTrails().empty(); }));
    // The window went to the right half: the click goes where the text is now.
    ASSERT_TRUE(
        waitFor([&] { return windowRecord(fixturePid)["frame"][0] != before; }, std::chrono::seconds(15)));
    const Json moved = reset();
    origin = {moved["x"].get<double>(), moved["y"].get<double>()};
    controlAside({pointer(0, 0), {"mouse", "click", "right"}});

    EXPECT_EQ(buttonEvents(),
              Json::array({{{"type", 3}, {"userData", replayed}}, {{"type", 4}, {"userData", replayed}}}));
}

} // namespace
