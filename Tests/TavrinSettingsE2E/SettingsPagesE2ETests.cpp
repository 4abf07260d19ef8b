#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/WaitFor.h"


#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

// Where things stand in the window at its 1140 × 820 (content points): the sidebar's rows, and on
// the scrolling page the vertical reversal switch and the speed slider's handle at 1.0×.
constexpr QPoint mouseRow(76, 225);
constexpr QPoint inputTestRow(89, 598);
constexpr QPoint settingsRow(76, 651);
constexpr QPoint reverseVerticalSwitch(1070, 296);
constexpr QPoint speedHandle(533, 563);
// Inside the first card of the input test and general pages (the mouse page's sits below its
// section picker), and the canvas beside them.
constexpr QPoint insideCard(700, 190);
constexpr QPoint insideScrollingCard(700, 300);
constexpr QPoint canvas(236, 190);

class SettingsPages : public SettingsWindow {
protected:
    Quenlar::ConfigurationDocument saved() {
        return Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
    }
    // The input fixture in front, its scroll area put back at 800 and the pointer over it.
    void pointAtTheFixturesScrollArea() {
        start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable), {fixtureOutput.path().string()});
        ASSERT_TRUE(waitFor([&] { return fixtureState().contains("x"); }, programTimeout));
        const std::string nonce = "7C1D2E3F-4A5B-4C6D-8E9F-100000000001";
        Base::Files::writeAtomically(fixtureOutput.path() / "command.json",
                                     Json{{"nonce", nonce}, {"scroll", 800}, {"scrollX", 0}}.dump());
        ASSERT_TRUE(waitFor([&] { return fixtureState().value("commandNonce", "") == nonce; }, programTimeout));
        const Json s = fixtureState();
        control({"pointer", std::to_string(s["x"].get<double>() + 250), std::to_string(s["y"].get<double>() + 250)});
    }
    // A page is built when its row is clicked; the next click waits for it to be laid out.
    void openPage(QPoint row) {
        clickAt(row);
        waitFor([] { return false; }, std::chrono::seconds(1));
    }
};

// The scrolling page as a person uses it: a reversal switch reaches the wheel at once, and a drag
// of the speed slider through 100 steps saves as it goes and starts no tool.
TEST_F(SettingsPages, ScrollingPageReachesTheWheelAtOnceAndADragRunsNoTool) {
    startProgram();
    openPage(mouseRow);
    clickAt(reverseVerticalSwitch);
    ASSERT_TRUE(waitFor([&] { return saved().input.reverseVertical; }, programTimeout));

    const auto runs = toolRuns().size();
    const QPoint handle = onScreen(speedHandle);
    control({"mouse", "move", std::to_string(handle.x()), std::to_string(handle.y())});
    control({"mouse", "down", "left"});
    for (int step = 1; step <= 100; ++step)
        control({"mouse", "move", std::to_string(handle.x() + step * 2), std::to_string(handle.y())});
    control({"mouse", "up", "left"});
    // 200 points of the 712-point groove over 0.2…3.0 is about 0.79 faster.
    EXPECT_TRUE(waitFor([&] { return saved().input.speed > 1.6; }, programTimeout)) << saved().input.speed;
    EXPECT_EQ(toolRuns().size(), runs) << toolRuns().dump();

    pointAtTheFixturesScrollArea();
    control({"scroll", "lines", "1"});
    EXPECT_TRUE(waitFor([&] { return fixtureState().value("scroll", 800.0) > 800; }, std::chrono::seconds(10)))
        << "reversed, the notch scrolls the other way: " << fixtureState().dump();
}

// Each page in light and in dark: the cards are lighter than the canvas in both (white at 80 %
// and at 4.5 %), and the whole window follows the appearance.
TEST_F(SettingsPages, EveryPageInLightAndDark) {
    startProgram();
    struct Page {
        const char *name;
        QPoint row;
        QPoint card;
    };
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const Page page : {Page{"scrolling", mouseRow, insideScrollingCard}, Page{"input-test", inputTestRow, insideCard},
                                Page{"general", settingsRow, insideCard}}) {
            openPage(page.row);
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
