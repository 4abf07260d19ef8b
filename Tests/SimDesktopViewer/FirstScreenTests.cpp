// The first screen a person sees: the Finder stand-in's windows over the wallpaper, the desktop's
// decoration of titled windows with buttons that act, the Dock with the images applications give
// their tiles, and `make run` leaving the Finder
// in front with commands that work from any folder.
#include "SimDesktop/Frames/FrameExport.h"
#include "SimDesktop/Viewer/Compositor.h"
#include "Support/SimDesktopSession.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// A pixel counts as wallpaper when it is clearly blue and fairly dark. Greys fail whatever their
// brightness, because their blue does not exceed their red by more than 30, so title bars, the
// menu-bar strip and white content are told apart from the background.
bool isWallpaper(QRgb pixel) {
    return qBlue(pixel) > qRed(pixel) + 30 && qGray(pixel) < 120;
}

class FirstScreen : public TestSupport::SimDesktopSession {
protected:
    void SetUp() override {
        SimDesktopSession::SetUp();
        viewerControl_ = session().client(SimDesktop::Role::Control);
        // The compositor works through the control client made just above and reads pictures from
        // the export folder derived from the server's socket path, the same folder `finderWindows`
        // looks in.
        compositor_ = std::make_unique<SimDesktopViewer::Compositor>(
            *viewerControl_, SimDesktopFrames::FrameExport::folder(server().socketPath()));
    }
    // Reverse order of `SetUp`: the compositor was given a reference to the client, so it goes
    // first, and both go before the session they talk to is taken down.
    void TearDown() override {
        compositor_.reset();
        viewerControl_.reset();
        SimDesktopSession::TearDown();
    }

    // The Finder's windows at `level` (the only application here) once their pictures are exported.
    Json finderWindows(int level) {
        // A window counts only once its `<windowId>.frame` file exists, so a caller that waits for
        // a non-empty answer can take a screenshot that has the window's picture to draw. Level 0
        // gives the browser windows, -2147483603 the desktop window with the icons.
        Json found = Json::array();
        for (const auto &w : control({"window", "list"}))
            if (w["level"] == level && w["visible"] == true &&
                std::filesystem::exists(SimDesktopFrames::FrameExport::folder(server().socketPath()) /
                                        (std::to_string(w["windowId"].get<std::uint32_t>()) + ".frame")))
                found.push_back(w);
        return found;
    }
    Json finderWindow() {
        // EXPECT rather than ASSERT, which GoogleTest allows only in functions returning void.
        // After a time-out the answer is a null value, so callers that index the window check
        // `is_object()` first.
        EXPECT_TRUE(TestSupport::waitFor([&] { return !finderWindows(0).empty(); }))
            << control({"window", "list"}).dump();
        const Json windows = finderWindows(0);
        return windows.empty() ? Json() : windows[0];
    }
    QImage screenshot() {
        return QImage(QString::fromStdString(SimDesktopSession::screenshot(SIMDESK_VIEWER).string()));
    }
    // Renders like the viewer and answers what a click at `at` runs.
    SimDesktopViewer::Press pressAt(QPointF at) {
        // The layout is read only after a render, so each press is judged against the windows as
        // they stand now, such as a frame that an earlier click zoomed.
        compositor_->render(1, false);
        return compositor_->layout().pressAt(at);
    }

private:
    std::unique_ptr<SimDesktop::Client> viewerControl_;
    std::unique_ptr<SimDesktopViewer::Compositor> compositor_;
};

TEST_F(FirstScreen, ShowsTheWallpaperAFramedFinderWindowTheMenuBarAndTheDock) {
    const Json window = finderWindow();
    control({"activate", "com.apple.finder"});
    ASSERT_TRUE(window.is_object());
    const int x = window["frame"][0], y = window["frame"][1], w = window["frame"][2], h = window["frame"][3];
    const QImage screen = screenshot();
    ASSERT_EQ(screen.size(), QSize(1440, 900));

    EXPECT_TRUE(isWallpaper(screen.pixel(1300, 700))) << "the desktop window lets the wallpaper show";
    EXPECT_GT(qGray(screen.pixel(x + w / 2, y + h / 2)), 240) << "the browser's own white content";
    // 6 above the content frame lies within the 28-high title bar, and 120 from the left is clear
    // of the three buttons, whose centres are at 14, 34 and 54.
    const QRgb bar = screen.pixel(x + 120, y - 6);
    EXPECT_GT(qGray(bar), 200) << "a light title bar above the content frame";
    EXPECT_LT(std::abs(qRed(bar) - qBlue(bar)), 10);
    const QRgb close = screen.pixel(x + 14, y - 14);
    EXPECT_GT(qRed(close), 200) << "the key window's close button";
    EXPECT_LT(qGreen(close), 120);
    // Both pixels are in one column below the window, 3 and 40 under its edge. Comparing them with
    // each other makes the check independent of the wallpaper's exact shade.
    EXPECT_LT(qGray(screen.pixel(x + w / 2, y + h + 3)), qGray(screen.pixel(x + w / 2, y + h + 40)))
        << "a shadow under the window";
    EXPECT_GT(qGray(screen.pixel(700, 12)), 200) << "the menu-bar strip";
    // Counts dark pixels in a 50 by 17 patch at the strip's left; more than 20 of the 850 means
    // text is drawn there, without fixing the font or the exact glyphs.
    int named = 0; // the front application's name in the strip
    for (int px = 10; px < 60; ++px)
        for (int py = 4; py < 21; ++py)
            named += qGray(screen.pixel(px, py)) < 100;
    EXPECT_GT(named, 20);
    const Json tiles = control({"dock", "tiles"});
    ASSERT_EQ(tiles.size(), 1u) << tiles.dump();
    EXPECT_GT(qGray(screen.pixel(690, 866)), 150) << "the Dock's light panel around the Finder's tile";
    // A single 52-wide tile is centred at (1440 - 52) / 2 = 694, so the loops cover exactly its 52
    // by 52 square.
    int light = 0; // the panel and the white marks of the application icon on the tile
    for (int px = 694; px < 746; ++px)
        for (int py = 840; py < 892; ++py)
            light += qGray(screen.pixel(px, py)) > 200;
    EXPECT_GT(light, 300) << "the Finder's tile";
}

TEST_F(FirstScreen, DesktopIconsShowWhileCreateDesktopAllowsThem) {
    finderWindow();
    std::filesystem::path desktop;
    // The Desktop folder is found through the HOME given to the session's programs, not the test's
    // own, since that is where the session's Finder looks.
    for (const auto &variable : sessionEnvironment())
        if (variable.starts_with("HOME="))
            desktop = std::filesystem::path(variable.substr(5)) / "Desktop";
    ASSERT_FALSE(desktop.empty());
    std::filesystem::create_directories(desktop);
    std::ofstream(desktop / "报告.txt") << "x";
    // The square at x 1348, y 45: 16 in from the right edge and 16 below the 25-high menu bar,
    // then 20 and 4 further into the 96-wide cell.
    const QRect firstIcon(1440 - 16 - 96 + 20, 25 + 16 + 4, 56, 56);
    const auto restartFinder = [&] {
        // The count is read before the kill; read afterwards it might already include the restart,
        // and the wait for `before + 1` would never end well.
        const int before = control({"status"})["standIns"]["finder"]["restarts"];
        control({"kill", "com.apple.finder"});
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return control({"status"})["standIns"]["finder"]["restarts"] == before + 1; }));
        // A raised restart count only says that a new process was started, so the launch is waited
        // for as well.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const Json apps = control({"apps"});
            for (const auto &a : apps)
                if (a["bundleId"] == "com.apple.finder" && a["finishedLaunching"] == true)
                    return true;
            return false;
        }));
    };
    // Counts the pixels of the icon's square that something covers, from 0 to 56 * 56 = 3136.
    const auto inked = [&](const QImage &screen) {
        int n = 0;
        for (int px = firstIcon.left(); px <= firstIcon.right(); ++px)
            for (int py = firstIcon.top(); py <= firstIcon.bottom(); ++py)
                n += !isWallpaper(screen.pixel(px, py));
        return n;
    };

    restartFinder();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !finderWindows(-2147483603).empty(); }));
    EXPECT_GT(inked(screenshot()), 500) << "the document's icon at the top right";

    // Written before the restart, so the new Finder process starts with the setting already in
    // place.
    control({"defaults", "write", "com.apple.finder", "CreateDesktop", "-bool", "false"});
    restartFinder();
    // Waiting for the browser window first shows that the new Finder is drawing; otherwise the
    // missing desktop window could just mean it had not got that far.
    finderWindow();
    EXPECT_TRUE(finderWindows(-2147483603).empty());
    EXPECT_EQ(inked(screenshot()), 0) << "no desktop icons, the wallpaper alone";
}

TEST_F(FirstScreen, WindowButtonsAndDockTilesActThroughTheWindowModel) {
    Json window = finderWindow();
    ASSERT_TRUE(window.is_object());
    const std::string id = std::to_string(window["windowId"].get<std::uint32_t>());
    const Json frame = window["frame"];
    const QPointF closeButton(frame[0].get<double>() + 14, frame[1].get<double>() - 14);
    // Answers the window's current record, or null once it is no longer listed. Indexing that null
    // gives null again, so a comparison on a vanished window fails instead of throwing.
    const auto record = [&](const std::string &which) {
        for (const auto &w : control({"window", "list"}))
            if (std::to_string(w["windowId"].get<std::uint32_t>()) == which)
                return w;
        return Json();
    };
    // Runs the command the press names, as the viewer would, and hands it back so that the caller
    // can check both the command and its effect.
    const auto click = [&](QPointF at) {
        const auto press = pressAt(at);
        EXPECT_EQ(press.target, SimDesktopViewer::Press::Target::Command);
        if (!press.command.empty())
            control(press.command);
        return press.command;
    };

    EXPECT_EQ(click(closeButton + QPointF(40, 0)), (std::vector<std::string>{"window", "zoom", id}));
    // The visible frame is 0, 25, 1440, 811. With 28 taken off for the title bar the content is 0,
    // 53, 1440, 783, ending at 836 where the Dock begins.
    EXPECT_EQ(record(id)["frame"], Json({0, 25 + 28, 1440, 811 - 28}))
        << "the visible frame under its title bar";
    click(QPointF(54, 25 + 14)); // the zoomed window's zoom button
    EXPECT_EQ(record(id)["frame"], frame) << "a second zoom puts the user's frame back";

    EXPECT_EQ(click(closeButton + QPointF(20, 0)), (std::vector<std::string>{"window", "minimise", id}));
    EXPECT_EQ(record(id)["minimised"], true);
    const QPointF finderTile(720, 866);
    EXPECT_EQ(click(finderTile), (std::vector<std::string>{"dock", "click", "com.apple.finder"}));
    EXPECT_TRUE(TestSupport::waitFor([&] { return record(id)["minimised"] == false; }))
        << "the tile brings the window back";

    // `closeButton` was worked out from the first frame and is valid here because the second zoom
    // put that frame back and the tile undid the minimising.
    EXPECT_EQ(click(closeButton), (std::vector<std::string>{"window", "close", id}));
    EXPECT_TRUE(TestSupport::waitFor([&] { return record(id).is_null(); })) << "the Finder closed its window";
    click(finderTile);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !finderWindows(0).empty(); }))
        << "the tile opens a new browser window";
}

// An application that gives its Dock tile an image of its own is drawn with that image, not its
// bundle's icon or its initial; taking the image back brings the usual tile back.
TEST_F(FirstScreen, TheDockDrawsTheImageAnApplicationGaveItsTile) {
    // With the Finder's window up, its tile is in the Dock, so a count of two below means that the
    // new application's tile has joined it.
    finderWindow();
    auto app = session().client(SimDesktop::Role::App);
    app->registerApp("com.example.tile", "Tile", SimDesktop::ActivationPolicy::Regular);
    QImage magenta(256, 256, QImage::Format_ARGB32);
    magenta.fill(QColor(255, 0, 255));
    QByteArray png;
    // The buffer writes into `png` without owning it and must be open for writing before the image
    // is saved to it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(magenta.save(&buffer, "PNG"));
    const auto customImage = [&] {
        for (const auto &tile : control({"dock", "tiles"}))
            if (tile["bundleId"] == "com.example.tile")
                return tile["customImage"].get<bool>();
        return false;
    };
    // Magenta in the Dock's band at the foot of the screen: only the given image has it.
    const auto magentaInTheDock = [&] {
        // The band starts at 836, the foot of the visible frame (25 + 811), and takes in the 64
        // rows down to the screen's edge.
        const QImage screen = screenshot();
        int n = 0;
        for (int px = 0; px < screen.width(); ++px)
            for (int py = 836; py < screen.height(); ++py) {
                const QRgb pixel = screen.pixel(px, py);
                n += qRed(pixel) > 230 && qBlue(pixel) > 230 && qGreen(pixel) < 30;
            }
        return n;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return control({"dock", "tiles"}).size() == 2; }));
    // This zero is the baseline: nothing else in the band passes the colour test, so pixels
    // counted later come from the given image.
    EXPECT_EQ(magentaInTheDock(), 0) << "the tile's initial before any image";

    app->setDockTileImage(png.toStdString());
    ASSERT_TRUE(TestSupport::waitFor(customImage));
    // A tile has 52 * 52 = 2704 pixels, so 1500 asks for more than half of it and leaves room for
    // edges that miss the thresholds.
    EXPECT_GT(magentaInTheDock(), 1500) << "the whole tile in the given image";

    // An empty image takes the custom one away, after which the server reports `customImage` as
    // false again.
    app->setDockTileImage({});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !customImage(); }));
    EXPECT_EQ(magentaInTheDock(), 0);
}

} // namespace
