// What the desktop draws around windows and in the Dock strip, and what a click there does.
#include "SimDesktop/Viewer/ScreenLayout.h"

#include <gtest/gtest.h>

using Json = nlohmann::json;
using SimDesktopViewer::DockStrip;
using SimDesktopViewer::Press;
using SimDesktopViewer::ScreenLayout;
using SimDesktopViewer::WindowChrome;

namespace {

// Bits of AppKit's window style mask: 15 is titled 1, closable 2, miniaturisable 4 and resizable 8
// together. Leaving one out disables the matching button.
constexpr std::uint32_t Titled = 1, Standard = 15, FullSizeContent = 1u << 15;

// A window record as the server would list it. The owner's pid is always 4000 + id, which the
// expected presses rely on, and keys in `extra` replace the defaults, such as `key` or `level`.
Json record(std::uint32_t id, Json frame, std::uint32_t style, const Json &extra = Json::object()) {
    Json r = {{"windowId", id},
              {"ownerPid", 4000 + id},
              {"frame", std::move(frame)},
              {"style", style},
              {"level", 0},
              {"title", "访达"},
              {"key", true}};
    r.update(extra);
    return r;
}

// The visible frame leaves 25 at the top for the menu bar and 900 - 25 - 811 = 64 at the bottom,
// which is the strip the Dock gets.
const Json Display = {{"cgFrame", {0, 0, 1440, 900}}, {"cgVisibleFrame", {0, 25, 1440, 811}}};
const Json BottomDock = {{"orientation", "bottom"}, {"size", 64}, {"autohide", false}};
const Json Tiles = Json::array({{{"bundleId", "com.apple.finder"}, {"name", "访达"}},
                                {{"bundleId", "com.example.notes"}, {"name", "Notes"}}});

// A bar sits on top of the content frame: content at y 200 gives a bar from 172, 28 high and as
// wide as the window. Full-size content is the odd case, decorated but with an empty bar, since
// its buttons lie over the content.
TEST(WindowChrome, TitledWindowsGetATitleBarAboveTheirContentOthersKeepTheirOwnLook) {
    const struct {
        const char *what;
        std::uint32_t style;
        Json extra;
        bool decorated;
        QRectF titleBar;
    } cases[] = {
        {"titled", Standard, Json::object(), true, {100, 172, 400, 28}},
        {"borderless", 0, Json::object(), false, {}},
        {"transparent title bar: its own top band", Standard | FullSizeContent, Json::object(), true, {}},
        {"sheet", Standard, {{"parent", 3}, {"parentRelation", "sheet"}}, false, {}},
        {"desktop element", Standard, {{"level", -2147483603}}, false, {}},
        {"full screen", Standard, {{"fullScreen", true}}, false, {}},
    };
    for (const auto &c : cases) {
        const WindowChrome chrome(record(7, {100, 200, 400, 300}, c.style, c.extra));
        EXPECT_EQ(chrome.decorated(), c.decorated) << c.what;
        EXPECT_EQ(chrome.titleBar(), c.titleBar) << c.what;
        // Decorated or not, the content stays exactly the record's frame; the bar is added outside
        // it.
        EXPECT_EQ(chrome.content(), QRectF(100, 200, 400, 300)) << c.what;
    }
}

TEST(ScreenLayout, ClicksOnButtonsTitleBarsAndContentGoWhereTheyAreDrawn) {
    ScreenLayout layout;
    // Front to back: window 7 in front; window 8 behind it, higher up and to the right.
    layout.windows = {WindowChrome(record(7, {100, 200, 400, 300}, Standard)),
                      WindowChrome(record(8, {300, 150, 400, 300}, Standard, {{"key", false}})),
                      WindowChrome(record(9, {900, 300, 200, 200}, Titled | 2)),
                      WindowChrome(record(10, {900, 600, 200, 200}, Standard | FullSizeContent))};
    // A press on a button carries the window and its owner's pid along with the command, even when
    // the command is empty.
    const auto command = [](std::vector<std::string> argv, std::uint32_t window) {
        return Press{Press::Target::Command, std::move(argv), window, std::int32_t(4000 + window)};
    };
    const auto titleBar = [](std::uint32_t window) {
        return Press{Press::Target::TitleBar, {}, window, std::int32_t(4000 + window)};
    };
    // Button centres are 14, 34 and 54 from the left and 14 above the content, so window 7 has
    // them at x 114, 134 and 154, y 186. Close and minimise meet at 124, hence 124.5 is minimise.
    // The point (350, 185) is also inside window 8's content, but window 7 is in front and its bar
    // wins. With full-size content the buttons are 14 below the top edge instead. An expected `{}`
    // is a press that runs nothing.
    const struct {
        const char *what;
        QPointF at;
        Press expected;
    } cases[] = {
        {"close", {114, 186}, command({"window", "close", "7"}, 7)},
        {"minimise", {134, 186}, command({"window", "minimise", "7"}, 7)},
        {"zoom", {154, 186}, command({"window", "zoom", "7"}, 7)},
        {"between two buttons", {124.5, 186}, command({"window", "minimise", "7"}, 7)},
        {"the title bar beside the buttons", {350, 185}, titleBar(7)},
        {"the title bar of the window behind", {600, 135}, titleBar(8)},
        {"content of the window behind, where the front title bar ends", {600, 185}, {}},
        {"content of the front window", {300, 300}, {}},
        {"the desktop", {50, 700}, {}},
        {"a button the style does not enable takes the click and does nothing", {954, 286}, command({}, 9)},
        {"a transparent title bar's buttons lie over the content",
         {914, 614},
         command({"window", "close", "10"}, 10)},
        {"the rest of a transparent title bar is content", {1000, 610}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layout.pressAt(c.at), c.expected) << c.what;
}

TEST(DockStrip, TilesSitInTheReservedStripAndAClickRunsDockClick) {
    ScreenLayout layout;
    // Two 52-wide tiles with a gap of 4 take 108, so the first starts at (1440 - 108) / 2 = 666
    // and the second at 666 + 56 = 722.
    layout.dock = DockStrip(Display, BottomDock, Tiles);
    layout.windows = {WindowChrome(record(7, {600, 700, 400, 300}, Standard))}; // reaches under the Dock
    EXPECT_EQ(layout.dock.area(), QRectF(0, 836, 1440, 64));
    ASSERT_EQ(layout.dock.tiles().size(), 2u);
    EXPECT_EQ(layout.dock.tiles()[0].frame, QRectF(666, 840, 52, 52)) << "centred, in the server's order";
    EXPECT_EQ(layout.dock.tiles()[1].frame, QRectF(722, 840, 52, 52));
    const Press finder{Press::Target::Command, {"dock", "click", "com.apple.finder"}};
    EXPECT_EQ(layout.pressAt({692, 866}), finder);
    EXPECT_EQ(layout.pressAt({748, 866}),
              (Press{Press::Target::Command, {"dock", "click", "com.example.notes"}}));
    // This point is in the strip but beside the tiles: the press is still a Command, with nothing
    // to run, so it does not fall through to the window beneath.
    EXPECT_EQ(layout.pressAt({900, 870}), (Press{Press::Target::Command, {}}))
        << "the Dock above a window takes the press";
    EXPECT_EQ(layout.pressAt({900, 800}), Press{}) << "the window above the strip";

    // A Dock on the left takes its strip from the visible frame's left inset, 64 wide, and starts
    // below the menu bar. Across it, 8 for the dot, 52 for the tile and 4 on the inner side make
    // up the 64.
    const DockStrip left(Json{{"cgFrame", {0, 0, 1440, 900}}, {"cgVisibleFrame", {64, 25, 1376, 875}}},
                         {{"orientation", "left"}, {"size", 64}, {"autohide", false}}, Tiles);
    EXPECT_EQ(left.area(), QRectF(0, 25, 64, 875));
    EXPECT_EQ(left.tiles()[0].frame.left(), 8) << "the running dot keeps the room by the screen's edge";
    EXPECT_EQ(left.commandAt(left.tiles()[1].frame.center()),
              (std::vector<std::string>{"dock", "click", "com.example.notes"}));

    const DockStrip hidden(Json{{"cgFrame", {0, 0, 1440, 900}}, {"cgVisibleFrame", {0, 25, 1440, 871}}},
                           {{"orientation", "bottom"}, {"size", 64}, {"autohide", true}}, Tiles);
    EXPECT_TRUE(hidden.area().isEmpty()) << "an autohidden Dock is not drawn";
    // No value at all, unlike the empty command for a click beside the tiles, tells the caller
    // that the Dock has no claim on this point.
    EXPECT_EQ(hidden.commandAt({700, 890}), std::nullopt);
}

} // namespace
