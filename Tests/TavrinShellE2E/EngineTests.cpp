#include "ProgramSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Ombrisk/NativeAccentPalette.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"
#include "SystemValues/KeyCodes.h"
#include "Trelkit/Mapping.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

// The engines as the program runs them: the configuration document written before the start, the
// input fixture in front, and the gestures a person makes on the session's devices.
class ShellEngines : public ProgramSession {
protected:
    // The program answers its taps on its own main thread, which a loaded machine can hold past the
    // tests' short time-out (a stroke's events then pass untouched): the system's own time-out here.
    Json sessionConfiguration() const override {
        Json c = ProgramSession::sessionConfiguration();
        c["tapTimeout"] = 1.0;
        return c;
    }
    void writeDocument(const Quenlar::ConfigurationDocument &document) {
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    }
    // Starts the program and waits until the taps of every engine switched on are enabled, so no
    // input of the test is made before they listen.
    TestSupport::SessionProcess &startListening() {
        auto &program = startAndWait();
        EXPECT_TRUE(waitFor(
            [&] {
                return enabledTapPointsOf(program.pid()) ==
                       std::multiset<int>{hidTap, hidTap, sessionTap, sessionTap};
            },
            programTimeout))
            << tapsOf(program.pid()).dump();
        listening = program.pid();
        return program;
    }
    // The input fixture, once it is in front.
    pid_t startFixture() {
        auto &fixture = start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
                              {fixtureOutput.path().string()});
        EXPECT_TRUE(
            waitFor([&] { return control({"front"}).value("pid", 0) == fixture.pid(); }, programTimeout));
        // The desktop puts a launched application in front as it registers, and the fixture brings
        // itself forward again once its window is up; it publishes its state only after that, so an
        // application activated from here on is not overtaken by the fixture's own late activation.
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(fixtureOutput.path() / "state.json"); },
                            programTimeout));
        return fixture.pid();
    }
    // The application's window once it is on screen: a stroke made before that lands on whatever
    // lies below it.
    Json windowOf(pid_t pid) {
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == pid && w["level"] == 0 && w.value("visible", false))
                return w;
        return nullptr;
    }
    bool isOnTheRightHalf(const Json &window) {
        const Json screen = control({"displays"}).at(0)["frame"];
        return !window.is_null() &&
               window["frame"][0].get<double>() == screen[0].get<double>() + screen[2].get<double>() / 2;
    }
    // Presses the right button at the centre of `window`, moves `dx` in steps and releases.
    void rightStroke(const Json &window, double dx) {
        const double x = window["frame"][0].get<double>() + window["frame"][2].get<double>() / 2;
        const double y = window["frame"][1].get<double>() + window["frame"][3].get<double>() / 2;
        control({"mouse", "move", std::to_string(x), std::to_string(y)});
        control({"mouse", "down", "right"});
        for (double step = 20; step <= dx; step += 20)
            control({"mouse", "move", std::to_string(x + step), std::to_string(y)});
        control({"mouse", "up", "right"});
    }

    // Both fixtures started, the action fixture used last, then the Finder brought to the front;
    // answers the action fixture's process.
    pid_t finderInFrontOfTwoFixtures() {
        startFixture();
        control({"launch", (root() / std::string(SimDesktopFixtures::actionFixtureBundle)).string()});
        pid_t actionFixture = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                const Json front = control({"front"});
                actionFixture = front.value("pid", 0);
                return front.value("bundleId", "") == SimDesktopFixtures::actionFixture;
            },
            programTimeout));
        control({"activate", "com.apple.finder"});
        EXPECT_TRUE(waitFor([&] { return control({"front"}).value("bundleId", "") == "com.apple.finder"; },
                            programTimeout));
        // The program learns the order of activations from the workspace's notices, which reach its
        // main thread in the order the desktop sent them, while keys come through its taps, which
        // can overtake them. A question its main thread answers after the Finder came forward
        // returns only once every notice before it has been handled.
        if (listening > 0)
            TestSupport::ProgramControls(session(), listening).find("window.error");
        return actionFixture;
    }
    pid_t listening = 0;
    // Plugs the session's stand-in trackpad; answers its device number for `swipeRight`.
    std::string plugTrackpad() {
        return std::to_string(control({"multitouch", "plug", "15", "11"})["device"].get<std::uint64_t>());
    }
    // Three fingers moved to the right on `trackpad` and lifted.
    void swipeRight(const std::string &trackpad) {
        for (const double x : {0.2, 0.5}) {
            std::vector<std::string> frame{"multitouch", "frame", trackpad};
            for (int finger = 0; finger < 3; ++finger)
                frame.push_back("4:" + std::to_string(finger + 1) + ":" + std::to_string(x + 0.1 * finger) +
                                ":0.5");
            control(frame);
        }
        control({"multitouch", "frame", trackpad});
    }
    // The program's switcher panel while it is on screen.
    Json panelOf(pid_t pid) {
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == pid && w["title"] == "Tavrin 应用切换器" && w.value("visible", false))
                return w;
        return nullptr;
    }
    static constexpr int tileWidth = 112;
    static constexpr int stripExtra = 40;

    TestSupport::TemporaryFolder fixtureOutput;
};

Quenlar::ConfigurationDocument everyEngineOn() {
    Quenlar::ConfigurationDocument document;
    document.input.appSwitcherEnabled = true;
    document.mouseGestures.enabled = true;
    return document;
}

Sorvik::MouseGestureConfiguration rightHalfForFixture() {
    const std::string fixture(SimDesktopFixtures::inputFixture);
    Sorvik::MouseGestureConfiguration c;
    c.enabled = true;
    c.apps = {{fixture, "Input Fixture", ""}};
    Sorvik::MouseGestureRule rule("右半屏", Sorvik::MousePattern::right, Domvel::Action::rightHalf);
    rule.bundleID = fixture;
    rule.enabled = true;
    c.rules = {rule};
    return c;
}

// With every engine switched on in "tavrin.json", each of their taps runs once the file is read
// (the window does not wait for the folder): the keyboard and switcher taps on the HID level, the
// wheel and mouse-gesture taps on the session level.
TEST_F(ShellEngines, EveryAllowedTapIsInstalledOnceTheDocumentIsRead) {
    writeDocument(everyEngineOn());
    auto &program = startAndWait();
    EXPECT_TRUE(waitFor(
        [&] {
            return enabledTapPointsOf(program.pid()) ==
                   std::multiset<int>{hidTap, hidTap, sessionTap, sessionTap};
        },
        programTimeout))
        << tapsOf(program.pid()).dump();
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// Command-Tab with the Finder in front and two fixtures running: releasing Command brings the
// application used before the Finder (the second tile, where the selection starts) to the front.
TEST_F(ShellEngines, CommandTabSwitchesOnReleasingCommand) {
    writeDocument(everyEngineOn());
    auto &program = startListening();
    const pid_t actionFixture = finderInFrontOfTwoFixtures();
    control({"key", "down", std::to_string(SystemValues::KeyCode::Command)});
    control({"key", "press", std::to_string(SystemValues::KeyCode::Tab)});
    control({"key", "up", std::to_string(SystemValues::KeyCode::Command)});
    EXPECT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == actionFixture; }, programTimeout))
        << control({"front"}).dump() << program.standardError();
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// When the desktop refuses the switcher its own tap, Command-Tab still switches: the keyboard tap's
// fallback takes the keys over at the coordinator's next refresh (the 3 s recovery tick at the
// latest), so the gesture is made again from the Finder until another application comes forward.
TEST_F(ShellEngines, WithoutItsOwnTapTheSwitcherRunsOnTheKeyboardTap) {
    writeDocument(everyEngineOn());
    auto &program = startListening();
    std::vector<int> hidTaps;
    for (const auto &tap : tapsOf(program.pid()))
        if (tap["tapPoint"] == hidTap)
            hidTaps.push_back(tap["eventTapID"].get<int>());
    ASSERT_EQ(hidTaps.size(), 2u);
    // The keyboard tap is made first, the switcher's second.
    control({"tap", "fail-create", std::to_string(program.pid()), "1000000"});
    control({"tap", "invalidate", std::to_string(std::max(hidTaps[0], hidTaps[1]))});
    finderInFrontOfTwoFixtures();
    const auto finderInFront = [&] { return control({"front"}).value("bundleId", "") == "com.apple.finder"; };
    const auto switched = [&] {
        control({"activate", "com.apple.finder"});
        waitFor(finderInFront);
        control({"key", "down", std::to_string(SystemValues::KeyCode::Command)});
        control({"key", "press", std::to_string(SystemValues::KeyCode::Tab)});
        control({"key", "up", std::to_string(SystemValues::KeyCode::Command)});
        return waitFor([&] { return !finderInFront(); }, std::chrono::seconds(1));
    };
    EXPECT_TRUE(waitFor(switched, std::chrono::seconds(15)))
        << control({"front"}).dump() << program.standardError()
        << control({"log", "tail", "-n", "20"}).dump(1);
    EXPECT_EQ(enabledTapPointsOf(program.pid()), (std::multiset<int>{hidTap, sessionTap, sessionTap}));
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// The switcher's tap sees a key before the keyboard tap, also after the keyboard tap was made again
// at the head of the list (its health check replaces a lost tap): Command-Tab switches even though a
// keyboard rule of its own would turn it into Control-Tab.
TEST_F(ShellEngines, CommandTabReachesTheSwitcherBeforeAKeyboardRuleOnIt) {
    using SystemValues::KeyCode::Command;
    using SystemValues::KeyCode::Tab;
    Quenlar::ConfigurationDocument document = everyEngineOn();
    document.keyboard.rules.push_back(LunketCore::MappingRule(
        Base::Uuid::random(), "", std::nullopt,
        LunketCore::Shortcut(Tab, SystemValues::EventFlag::Command, ""),
        LunketCore::Shortcut(Tab, SystemValues::EventFlag::Control, ""), true, std::nullopt));
    writeDocument(document);
    auto &program = startListening();
    const auto hidTaps = [&] {
        Json taps = Json::array();
        for (const auto &tap : tapsOf(program.pid()))
            if (tap["tapPoint"] == hidTap)
                taps.push_back(tap);
        return taps;
    };
    // The keyboard tap is made first, the switcher's second.
    const Json before = hidTaps();
    ASSERT_EQ(before.size(), 2u) << before.dump();
    const int keyboardTap = std::min(before[0]["eventTapID"].get<int>(), before[1]["eventTapID"].get<int>());
    control({"tap", "invalidate", std::to_string(keyboardTap)});
    // Of the two, only the keyboard tap takes system-defined events (the media and Fn keys).
    const auto isKeyboardTap = [](const Json &tap) {
        return (tap["eventsOfInterest"].get<std::uint64_t>() &
                SystemValues::eventMaskBit(SystemValues::EventType::SystemDefined)) != 0;
    };
    const auto switcherFirst = [&] {
        const Json taps = hidTaps();
        return taps.size() == 2 && !isKeyboardTap(taps[0]) && isKeyboardTap(taps[1]) &&
               taps[1]["eventTapID"] != keyboardTap && taps[0]["enabled"] == true &&
               taps[1]["enabled"] == true;
    };
    ASSERT_TRUE(waitFor(switcherFirst, programTimeout)) << hidTaps().dump();
    const pid_t actionFixture = finderInFrontOfTwoFixtures();
    control({"key", "down", std::to_string(Command)});
    control({"key", "press", std::to_string(Tab)});
    control({"key", "up", std::to_string(Command)});
    EXPECT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == actionFixture; }, programTimeout))
        << control({"front"}).dump() << hidTaps().dump() << program.standardError();
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// While Command is held after Tab, the program's own panel comes on screen: one tile per
// application and the accent of the user's palette on the second, where the selection starts. How
// soon it comes is the switcher's latency benchmark's business.
TEST_F(ShellEngines, CommandTabShowsThePanelWithTheAccentOnTheSelection) {
    writeDocument(everyEngineOn());
    control({"defaults", "write", "com.orvane.tavrin", "appearance.accentPalette", "ocean"});
    auto &program = startListening();
    finderInFrontOfTwoFixtures();
    control({"key", "down", std::to_string(SystemValues::KeyCode::Command)});
    control({"key", "press", std::to_string(SystemValues::KeyCode::Tab)});
    Json panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = panelOf(program.pid())).is_null(); }))
        << program.standardError();

    const QImage screen(QString::fromStdString(screenshot(SIMDESK_VIEWER).string()));
    ASSERT_FALSE(screen.isNull());
    const auto frame = panel["frame"];
    const int x = frame[0].get<int>(), y = frame[1].get<int>();
    // One tile for each application: the Finder and both fixtures.
    EXPECT_EQ((frame[2].get<int>() - stripExtra) / tileWidth, 3);
    const auto ocean = Ombrisk::NativeAccentPalette::ocean.color();
    const QColor accent = QColor::fromRgbF(float(ocean.red), float(ocean.green), float(ocean.blue));
    const auto towardAccent = [&](int tile) {
        const QColor c = screen.pixelColor(x + 16 + tile * tileWidth + 10, y + 18 + 3);
        return std::abs(c.hueF() - accent.hueF()) < 0.1 && c.saturationF() > 0.1;
    };
    EXPECT_TRUE(towardAccent(1));
    EXPECT_FALSE(towardAccent(0));
    EXPECT_FALSE(towardAccent(2));
    control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
    control({"key", "up", std::to_string(SystemValues::KeyCode::Command)});
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// A three-finger swipe to the right on the session's trackpad runs its mapping of "tavrin.json" on
// the application in front.
TEST_F(ShellEngines, AThreeFingerSwipeRunsItsMapping) {
    Quenlar::ConfigurationDocument document;
    document.trackpad.enabled = true;
    document.trackpad.mappings = {
        Trelkit::Mapping("*", Trelkit::Gesture{3, Trelkit::Motion::right}, Domvel::Action::rightHalf)};
    writeDocument(document);
    const auto trackpad = plugTrackpad();
    auto &program = startAndWait();
    const pid_t fixture = startFixture();
    ASSERT_TRUE(waitFor([&] { return !windowOf(fixture).is_null(); }, programTimeout));
    swipeRight(trackpad);
    EXPECT_TRUE(waitFor([&] { return isOnTheRightHalf(windowOf(fixture)); }, std::chrono::seconds(10)))
        << windowOf(fixture).dump() << program.standardError();
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// The cursor hint of a mapping rings the pointer where it is, over the application in front: the
// program's own windows never saw the pointer go there. The ring sits above every window, on
// every Space and beside full-screen applications.
TEST_F(ShellEngines, ACursorHintRingsThePointerOverTheApplicationInFront) {
    Quenlar::ConfigurationDocument document;
    document.trackpad.enabled = true;
    Trelkit::Mapping mapping("*", Trelkit::Gesture{3, Trelkit::Motion::right}, Domvel::Action::rightHalf);
    mapping.showCursor = true;
    document.trackpad.mappings = {mapping};
    writeDocument(document);
    const auto trackpad = plugTrackpad();
    auto &program = startAndWait();
    const pid_t fixture = startFixture();
    Json window;
    ASSERT_TRUE(waitFor([&] { return !(window = windowOf(fixture)).is_null(); }, programTimeout));
    const int x = window["frame"][0].get<int>() + 60, y = window["frame"][1].get<int>() + 50;
    control({"mouse", "move", std::to_string(x), std::to_string(y)});
    ASSERT_EQ(control({"pointer"}), (Json{{"x", x}, {"y", y}}));
    swipeRight(trackpad);
    // The ring is on screen for half a second: its record is taken then.
    Json ring;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto &w : control({"window", "list"}))
                if (w["ownerPid"] == program.pid() && w["frame"][2] == 44 && w["frame"][3] == 44 &&
                    w.value("visible", false))
                    return !(ring = w).is_null();
            return false;
        },
        std::chrono::seconds(10)))
        << program.standardError();
    EXPECT_EQ(ring["frame"], (Json{x - 22, y - 22, 44, 44}));
    EXPECT_EQ(ring["level"], 1000);
    EXPECT_EQ(ring["collectionBehavior"], 257);
    EXPECT_TRUE(ring["clickThrough"].get<bool>());
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// A right-button stroke to the right over the fixture runs the fixture's own rule of
// "tavrin.json": its window takes the right half of the screen. On a loaded machine this failed
// while the tap's callback itself made the trail window: the tap was switched off mid-stroke.
TEST_F(ShellEngines, ARightStrokeMovesTheFixtureToTheRightHalf) {
    Quenlar::ConfigurationDocument document = everyEngineOn();
    document.mouseGestures = rightHalfForFixture();
    writeDocument(document);
    auto &program = startListening();
    const pid_t fixture = startFixture();
    Json window;
    ASSERT_TRUE(waitFor([&] { return !(window = windowOf(fixture)).is_null(); }, programTimeout));
    rightStroke(window, 160);
    EXPECT_TRUE(waitFor([&] { return isOnTheRightHalf(windowOf(fixture)); }, std::chrono::seconds(10)))
        << windowOf(fixture).dump() << program.standardError()
        << control({"log", "tail", "-n", "40"}).dump(1);
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

// Two displays side by side, the second smaller and to the right of the primary.
class ShellEnginesOnTwoDisplays : public ShellEngines {
protected:
    Json sessionConfiguration() const override {
        Json c = ShellEngines::sessionConfiguration();
        Json second = c["displays"][0];
        second["frame"] = {1440, 0, 1280, 800};
        second["builtIn"] = false;
        second["uuid"] = "5E1C0A7B-33D2-4F0E-9C41-2A6B8D0E7F12";
        second["displayId"] = 2;
        c["displays"].push_back(second);
        return c;
    }
};

// Command-Tab opens the panel on the display the pointer is on, moved there over other
// applications and the desktop, where the program's own windows never see it: first on the
// second display, then back on the primary. The panel keeps to the active Space, out of window
// cycling and beside full-screen applications.
TEST_F(ShellEnginesOnTwoDisplays, CommandTabOpensThePanelOnTheDisplayOfThePointer) {
    writeDocument(everyEngineOn());
    auto &program = startListening();
    finderInFrontOfTwoFixtures();
    const Json displays = control({"displays"});
    ASSERT_EQ(displays.size(), 2u);
    for (const std::size_t index : {1u, 0u}) {
        SCOPED_TRACE("display " + std::to_string(index + 1));
        const Json visible = displays[index]["cgVisibleFrame"];
        const int vx = visible[0].get<int>(), vy = visible[1].get<int>();
        const int vw = visible[2].get<int>(), vh = visible[3].get<int>();
        // Near a bottom-left corner: beside the program's window, which the primary centres.
        control({"mouse", "move", std::to_string(vx + 20), std::to_string(vy + vh - 20)});
        control({"key", "down", std::to_string(SystemValues::KeyCode::Command)});
        control({"key", "press", std::to_string(SystemValues::KeyCode::Tab)});
        Json panel;
        ASSERT_TRUE(waitFor([&] { return !(panel = panelOf(program.pid())).is_null(); }))
            << program.standardError();
        const int width = 3 * tileWidth + stripExtra;
        EXPECT_EQ(panel["frame"], (Json{vx + (vw - width) / 2, vy + (vh - 156) / 2, width, 156}));
        EXPECT_EQ(panel["level"], 101);
        EXPECT_EQ(panel["collectionBehavior"], 322);
        control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
        control({"key", "up", std::to_string(SystemValues::KeyCode::Command)});
        ASSERT_TRUE(waitFor([&] { return panelOf(program.pid()).is_null(); }));
    }
    control({"quit", std::to_string(program.pid())});
    EXPECT_TRUE(endsCleanly(program));
}

} // namespace
