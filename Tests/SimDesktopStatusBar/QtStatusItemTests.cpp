// The status item of Qt programs: a fixture on the simdesktop platform creates one, the harness
// clicks it, the popover opens under it, and the viewer draws it in the strip.
#include "Platform/SimDesktop/Qt/StatusItem.h"
#include "Support/CommandLoopSession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

TEST(StatusItemPopover, GoesUnderTheAnchorFlipsAboveWhenItDoesNotFitAndStaysOnScreen) {
    // 900 - 25 - 64 leaves 811 rows, from 25 to 835.
    const QRect screen(0, 25, 1440, 811); // below a 25-point menu bar, above a 64-point Dock
    // Centring gives 700 + 12.5 - 50 = 662.5, expected as 663; at the right edge 1440 - 200 = 1240
    // is the furthest left side. Flipping: 825 + 200 passes the screen's end at 836, so the top
    // becomes 800 - 200 = 600. In the last case there are 375 points above and 411 below, too few
    // for 900, and the popover is held at the screen's top, 25.
    const struct {
        const char *what;
        QRect anchor;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"centred below", {700, 0, 25, 25}, {100, 50}, {663, 25}},
        {"kept inside the right edge", {1407, 0, 25, 25}, {200, 120}, {1240, 25}},
        {"kept inside the left edge", {0, 0, 25, 25}, {200, 120}, {0, 25}},
        {"flipped above", {700, 800, 25, 25}, {100, 200}, {663, 600}},
        {"below when neither side fits and below has more room", {700, 400, 25, 25}, {100, 900}, {663, 25}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Platform::Simulated::StatusItem::popoverPosition(c.anchor, c.size, screen), c.expected)
            << c.what;
}

class QtStatusItem : public TestSupport::CommandLoopSession {
protected:
    TestSupport::SessionProcess &launch() { return launchFixture(SIMDESK_STATUSBAR_FIXTURE); }
    QImage screenshot() {
        return QImage(QString::fromStdString(SimDesktopSession::screenshot(SIMDESK_VIEWER).string()));
    }
    // Pixels of `area` darker (or, with `light`, lighter) than the strip around them.
    static int inked(const QImage &image, const QRect &area, bool light) {
        int n = 0;
        // The bottom and right of a QRect are its last row and column, so the inclusive bounds
        // visit 25 x 25 = 625 pixels for an item.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int gray = qGray(image.pixel(x, y));
                // Grays from 60 to 200 count as neither ink, which leaves blended edge pixels out
                // of both counts.
                n += light ? gray > 200 : gray < 60;
            }
        return n;
    }
};

TEST_F(QtStatusItem, AppearsRightAlignedTakesBothButtonsOpensThePopoverUnderItAndGoesAway) {
    auto &p = launch();
    ASSERT_EQ(ask(p, {{"cmd", "create"}, {"label", "Tavrin"}}), Json({{"ok", true}}));
    ask(p, {{"cmd", "sync"}});
    const Json items = control({"statusbar", "list"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["ownerPid"], p.pid());
    EXPECT_EQ(items[0]["label"], "Tavrin");
    EXPECT_EQ(items[0]["template"], true);
    EXPECT_EQ(items[0]["imagePixels"], Json({20, 20}));
    // The item ends at 1407 + 25 = 1432, 8 points short of the 1440-point screen's right edge.
    EXPECT_EQ(items[0]["frame"], Json({1407, 0, 25, 25}));
    EXPECT_EQ(state(p)["frame"], items[0]["frame"]);

    control({"statusbar", "click", "0", "left"});
    control({"statusbar", "click", "0", "right"});
    // The clicks reach the fixture in its own process some time after control returns, so their
    // number is awaited before their contents are compared.
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["clicks"].size() == 2; })) << state(p).dump();
    EXPECT_EQ(state(p)["clicks"],
              Json({{{"button", "left"}, {"phase", "up"}}, {{"button", "right"}, {"phase", "up"}}}));

    // The popover hangs under the item, inside the screen, at the pop-up level.
    const Json popover = state(p)["popover"];
    ASSERT_TRUE(popover.is_object());
    EXPECT_EQ(popover["visible"], true);
    const Json server = windowRecord(popover["winId"]);
    ASSERT_TRUE(server.is_object());
    // Compares two accounts of one window: the server's record and the geometry the Qt program
    // reports.
    EXPECT_EQ(server["frame"], popover["geometry"]);
    EXPECT_EQ(server["level"], 101);
    const Json f = popover["geometry"];
    EXPECT_EQ(f[1], 25) << "its top edge is the item's bottom edge";
    EXPECT_LE(f[0].get<int>(), 1407);
    // With the line before, this makes the popover span the item's whole width, from 1407 to 1432,
    // without fixing its own width.
    EXPECT_GE(f[0].get<int>() + f[2].get<int>(), 1432);

    ask(p, {{"cmd", "remove"}});
    ask(p, {{"cmd", "sync"}});
    EXPECT_TRUE(control({"statusbar", "list"}).empty());
    EXPECT_EQ(state(p)["popover"]["visible"], false);
    const Json closed = windowRecord(popover["winId"]);
    // A window that is gone and one that is merely hidden are both accepted.
    EXPECT_TRUE(closed.is_null() || closed["visible"] == false) << closed.dump();
}

TEST_F(QtStatusItem, TheViewerDrawsTheTemplateImageInTheStripsInk) {
    auto &p = launch();
    ask(p, {{"cmd", "create"}});
    ask(p, {{"cmd", "sync"}});
    const QRect item(1407, 0, 25, 25);
    // Columns 1300 to 1324 lie clear of the item at 1407. Finding no ink here shows that the
    // pixels counted in the other area come from the item and not from the strip's own colour.
    const QRect beside(1300, 0, 25, 25); // the strip with nothing drawn on it

    const QImage light = screenshot();
    ASSERT_EQ(light.size(), QSize(1440, 900));
    EXPECT_GT(inked(light, item, false), 100) << "a dark disc on the light strip";
    EXPECT_EQ(inked(light, beside, false), 0);

    // No command goes to the fixture between the two screenshots; the change of ink follows from
    // the appearance setting alone.
    control({"config", "set", "appearance", "dark"});
    const QImage dark = screenshot();
    EXPECT_GT(inked(dark, item, true), 100) << "a light disc on the dark strip";
    EXPECT_EQ(inked(dark, beside, true), 0);
}

} // namespace
