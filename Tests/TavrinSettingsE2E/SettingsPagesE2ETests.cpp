#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SettingsPagesE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

// Inside the first card of the input test and general pages (the mouse page's sits below its
// section picker), and the canvas beside them.
constexpr QPoint insideCard(700, 190);
constexpr QPoint insideScrollingCard(700, 300);
constexpr QPoint canvas(236, 190);

class SettingsPages : public SettingsWindow {
protected:
    // The input fixture in front, its scroll area put back at 800 and the pointer over it.
    void pointAtTheFixturesScrollArea() {
        start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
              {fixtureOutput.path().string()});
        ASSERT_TRUE(waitFor([&] { return fixtureState().contains("x"); }, programTimeout));
        const std::string nonce = "7C1D2E3F-4A5B-4C6D-8E9F-100000000001";
        Base::Files::writeAtomically(fixtureOutput.path() / "command.json",
                                     Json{{"nonce", nonce}, {"scroll", 800}, {"scrollX", 0}}.dump());
        ASSERT_TRUE(
            waitFor([&] { return fixtureState().value("commandNonce", "") == nonce; }, programTimeout));
        const Json s = fixtureState();
        control({"pointer", std::to_string(s["x"].get<double>() + 250),
                 std::to_string(s["y"].get<double>() + 250)});
    }
    // The speed slider's handle at the slider's value, in screen points: the groove spans the
    // slider's width less the handle's.
    QPoint speedHandle(double speed) {
        const auto slider = controls().find("scroll.speed").value_or(Json::object());
        const Json frame = slider.value("frame", Json::object());
        const double handle = frame.value("height", 0.0);
        const double along = (speed - 0.2) / (3.0 - 0.2) * (frame.value("width", 0.0) - handle);
        return QPoint(int(frame.value("x", 0.0) + handle / 2 + along),
                      int(frame.value("y", 0.0) + frame.value("height", 0.0) / 2));
    }
};

// The scrolling page as a person uses it: a reversal switch reaches the wheel at once, a drag of
// the speed slider through 100 steps saves as it goes and starts no tool, smoothing turned off.
TEST_F(SettingsPages, ScrollingPageReachesTheWheelAtOnceAndADragRunsNoTool) {
    startProgram();
    ASSERT_TRUE(openPage("mouse", "scroll.reverseVertical"));
    ASSERT_TRUE(clickOn("scroll.reverseVertical"));
    ASSERT_TRUE(waitFor([&] { return saved().input.reverseVertical; }, programTimeout));
    EXPECT_EQ(controls().value("scroll.reverseVertical"), "1");
    EXPECT_EQ(controls().value("scroll.speedValue"), "1.0×");

    // The Caps Lock mapping is checked at every change; a drag never writes one.
    const auto mappingWrites = [&] {
        const auto runs = toolRuns();
        return std::count_if(runs.begin(), runs.end(), [](const Json &run) {
            const auto argv = run.value("argv", Json::array());
            return std::find(argv.begin(), argv.end(), "--set") != argv.end();
        });
    };
    // The start's own switch of Caps Lock writes the mapping once; on a busy machine it may land
    // only now, so the drag is counted from there.
    ASSERT_TRUE(waitFor([&] { return mappingWrites() == 1; }, programTimeout)) << toolRuns().dump();
    const auto writes = mappingWrites();
    const QPoint handle = speedHandle(1.0);
    control({"mouse", "move", std::to_string(handle.x()), std::to_string(handle.y())});
    control({"mouse", "down", "left"});
    for (int step = 1; step <= 100; ++step)
        control({"mouse", "move", std::to_string(handle.x() + step * 2), std::to_string(handle.y())});
    control({"mouse", "up", "left"});
    // 200 points of the 712-point groove over 0.2…3.0 is about 0.79 faster.
    EXPECT_TRUE(waitFor([&] { return saved().input.speed > 1.6; }, programTimeout)) << saved().input.speed;
    // The last step saved is the one the page shows.
    EXPECT_TRUE(waitFor(
        [&] {
            return controls().value("scroll.speedValue") ==
                   QString::number(saved().input.speed, 'f', 1).toStdString() + "×";
        },
        programTimeout))
        << controls().value("scroll.speedValue") << " " << saved().input.speed;
    EXPECT_EQ(mappingWrites(), writes) << toolRuns().dump();

    // Smoothing off: the softness slider is disabled and keeps its value; "去试试滚动" opens the
    // input test page.
    ASSERT_TRUE(clickOn("scroll.smooth"));
    EXPECT_TRUE(waitFor([&] { return !saved().input.smooth; }, programTimeout));
    EXPECT_TRUE(waitFor([&] { return !controls().enabled("scroll.softness"); }, programTimeout));
    EXPECT_TRUE(controls().enabled("scroll.speed"));
    EXPECT_EQ(controls().value("scroll.softnessValue"), "柔和");
    ASSERT_TRUE(clickOn("scroll.tryIt"));
    EXPECT_TRUE(controls().waitFor("fn.start", programTimeout));

    pointAtTheFixturesScrollArea();
    control({"scroll", "lines", "1"});
    EXPECT_TRUE(
        waitFor([&] { return fixtureState().value("scroll", 800.0) > 800; }, std::chrono::seconds(10)))
        << "reversed, the notch scrolls the other way: " << fixtureState().dump();
}

// Each page in light and in dark: the cards are lighter than the canvas in both (white at 80 %
// and at 4.5 %), and the whole window follows the appearance.
TEST_F(SettingsPages, EveryPageInLightAndDark) {
    startProgram();
    struct Page {
        const char *name;
        const char *module;
        const char *shown;
        QPoint card;
    };
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const Page page : {Page{"scrolling", "mouse", "scroll.speed", insideScrollingCard},
                                Page{"input-test", "inputTest", "fn.start", insideCard},
                                Page{"general", "settings", "config.folder", insideCard}}) {
            ASSERT_TRUE(openPage(page.module, page.shown)) << page.name;
            const std::string name = std::string(page.name) + (dark ? "-dark" : "-light");
            const QImage image = capture(name);
            ASSERT_EQ(image.size(), QSize(1140, 820)) << name;
            EXPECT_GT(lightness(image, page.card), lightness(image, canvas) + 3) << name;
            if (dark)
                EXPECT_LT(lightness(image, canvas), 90) << name;
            else
                EXPECT_GT(lightness(image, page.card), 240) << name;
        }
        // The general page's lower half: its column scrolled by the wheel over it.
        const QPoint column = onScreen(QPoint(600, 500));
        control({"pointer", std::to_string(column.x()), std::to_string(column.y())});
        control({"scroll", "lines", "-40"});
        const QImage lower = capture(std::string("general-lower") + (dark ? "-dark" : "-light"));
        EXPECT_EQ(lower.size(), QSize(1140, 820));
    }
}

} // namespace

} // namespace SettingsPagesE2ETests
