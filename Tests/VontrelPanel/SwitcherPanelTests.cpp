#include "VontrelCore/Panel/SwitcherPanel.h"

#include "Ombrisk/NativeAccentPalette.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnProcessAccessibility.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "Support/WaitFor.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using VontrelCore::AppEntry;
using VontrelCore::IconImage;
using VontrelCore::SwitcherPanel;
using VontrelCore::SwitchSession;

QColor ocean() {
    const auto c = Ombrisk::NativeAccentPalette::ocean.color();
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue));
}

SwitchSession session() {
    return SwitchSession(
        {AppEntry(11, "访达"), AppEntry(12, "微信"), AppEntry(13, "Safari"), AppEntry(14, "Stocks")}, false);
}

TEST(SwitcherPanel, FrameFollowsTheTilesAndTheVisibleFrame) {
    struct Case {
        std::size_t tiles;
        int areaWidth;
        int width;
        bool scrolls;
    };
    for (const auto &c : {Case{1, 1440, 152, false}, Case{12, 1440, 1360, true}, Case{12, 1464, 1384, false},
                          Case{3, 250, 200, true}}) {
        bool scrolls = false;
        const QRect frame = SwitcherPanel::frameFor(c.tiles, QRect(100, 25, c.areaWidth, 800), scrolls);
        EXPECT_EQ(frame.width(), c.width) << c.tiles << " on " << c.areaWidth;
        EXPECT_EQ(frame.height(), 156);
        EXPECT_EQ(scrolls, c.scrolls) << c.tiles << " on " << c.areaWidth;
        EXPECT_EQ(frame.left(), 100 + (c.areaWidth - c.width) / 2) << c.tiles;
        EXPECT_EQ(frame.top(), 25 + (800 - 156) / 2);
    }
}

// The panel is centred on the visible frame of the display the pointer is on (the first whose
// frame holds it, an edge belonging to the display it begins); off every display, on the display
// of the key window; with no display at all, in a 1200 × 800 area at the origin. Frames come back
// in Qt's top-left form.
TEST(SwitcherPanel, TheAreaIsTheVisibleFrameOfTheDisplayUnderThePointer) {
    PlatformFakes::FakeDesktop desktop;
    auto &displays = desktop.displays();
    Platform::Display second;
    second.identifier = 2;
    second.frame = {1440, 100, 1280, 800}; // top-aligned with the primary
    second.visibleFrame = {1440, 100, 1280, 775};
    displays.setDisplays({PlatformFakes::FakeDisplays::builtIn1440x900(), second});
    const QRect primaryArea(0, 25, 1440, 811), secondArea(1440, 25, 1280, 775);
    struct Case {
        SystemValues::Point pointer;
        std::size_t mainDisplay;
        QRect area;
    };
    for (const auto &c : {Case{{400, 300}, 1, primaryArea}, Case{{2000, 700}, 0, secondArea},
                          Case{{1439.5, 10}, 1, primaryArea}, Case{{1440, 10}, 0, secondArea},
                          Case{{2000, 850}, 1, secondArea}, Case{{2000, 850}, 0, primaryArea}}) {
        displays.setPointer(c.pointer);
        displays.setMainDisplayIndex(c.mainDisplay);
        EXPECT_EQ(SwitcherPanel::visibleFrameUnderPointer(displays), c.area)
            << c.pointer.x << "," << c.pointer.y << " key window on " << c.mainDisplay;
    }
    displays.setDisplays({});
    EXPECT_EQ(SwitcherPanel::visibleFrameUnderPointer(displays), QRect(0, 0, 1200, 800));
}

// The picture of a session: CJK names drawn, the selected tile tinted with the accent, a click on
// a tile selected through the model, and the capture written only when it can be.
TEST(SwitcherPanel, ShowsTheTilesWithTheAccentOnTheSelection) {
    SwitcherPanel panel("Tavrin 应用切换器", ocean, true);
    std::vector<std::int32_t> clicked;
    panel.model().onSelect = [&](std::int32_t pid) { clicked.push_back(pid); };
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    panel.show(session(), {{13, IconImage::holding(red)}});
    EXPECT_TRUE(panel.isPresented());
    EXPECT_FALSE(panel.window().isActiveWindow());

    const auto folder =
        std::filesystem::temp_directory_path() / ("switcher-panel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "app-switcher-panel.png";
    // A link planted at the name is replaced, never written through.
    const auto planted = folder / "theirs";
    { std::ofstream(planted) << "theirs"; }
    std::filesystem::create_symlink(planted, file);
    ASSERT_TRUE(panel.capture(file));
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(std::filesystem::file_size(planted), 6u);
    if (const char *keep = std::getenv("SWITCHER_PANEL_PNG"))
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    const double scale = picture.width() / static_cast<double>(panel.window().width());
    // The second tile (selected) carries the accent tint near its top edge; the first does not.
    const auto at = [&](int x, int y) { return picture.pixelColor(int(x * scale), int(y * scale)); };
    const QColor selected = at(16 + 112 + 10, 18 + 3);
    const QColor plain = at(16 + 10, 18 + 3);
    EXPECT_GT(selected.blueF(), plain.blueF() + 0.05);
    EXPECT_EQ(at(16 + 2 * 112 + 56, 18 + 8 + 40), QColor(Qt::red)); // a loaded icon

    const QPointF point(16 + 3 * 112 + 50, 60);
    QMouseEvent press(QEvent::MouseButtonPress, point, panel.window().mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(panel.window().childAt(point.toPoint()), &press);
    EXPECT_EQ(clicked, std::vector<std::int32_t>{14});
    EXPECT_FALSE(panel.capture(folder / "missing" / "panel.png")); // nothing written, nothing claimed
    std::filesystem::remove_all(folder);

    panel.hide();
    panel.hide(); // harmless twice
    EXPECT_FALSE(panel.isPresented());
}

// A change of Space gives the next session a new window with the same content and label; the
// open session keeps the window it has.
TEST(SwitcherPanel, TheSessionAfterASpaceChangeGetsANewWindow) {
    PlatformFakes::FakeDesktop desktop;
    SwitcherPanel panel("Tavrin 应用切换器", ocean, true);
    panel.followSpaces(desktop.workspace());
    panel.show(session(), {});
    const QPointer<QWidget> first = &panel.window();

    desktop.workspace().broadcast(Platform::WorkspaceNotification::activeSpaceDidChange);
    desktop.settle();
    panel.update(SwitchSession({AppEntry(11, "访达"), AppEntry(12, "微信")}, false));
    EXPECT_EQ(&panel.window(), first.data());
    panel.hide();

    panel.show(session(), {});
    EXPECT_TRUE(first.isNull()); // the old window is gone
    const QPointer<QWidget> second = &panel.window();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(panel.view().window(), second.data());
    EXPECT_EQ(second->accessibleName(), "Tavrin 应用切换器");
    EXPECT_EQ(second->width(), 4 * 112 + 40);

    panel.hide();
    panel.show(session(), {});
    EXPECT_EQ(&panel.window(), second.data()); // no further change, no further window
}

// Qt still holds the window for shown when the window server dropped it: only the server's list
// tells. A panel it lists on screen is checked once; one it does not is presented and checked
// again, at most twice in all.
TEST(SwitcherPanel, TheOnScreenCheckAsksTheWindowServer) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed on screen" : "dropped by the server");
        PlatformFakes::FakeDesktop desktop;
        SwitcherPanel panel("Tavrin 应用切换器", ocean, true);
        panel.checkOnScreenWith(desktop.windowList());
        panel.show(session(), {});
        const auto number = static_cast<std::uint32_t>(panel.window().windowHandle()->winId());
        Platform::WindowInfo entry;
        entry.number = number;
        entry.onScreen = listed;
        desktop.windowList()->setWindows({entry});
        const int checks = listed ? 1 : SwitcherPanel::presentChecks;
        EXPECT_TRUE(TestSupport::waitFor([&] { return desktop.windowList()->reads() == checks; }));
        EXPECT_TRUE(panel.window().isVisible());
        panel.hide();
    }
}

TEST(SwitcherPanel, TileLabelsAndBadges) {
    SwitcherPanel panel("label", ocean, false);
    panel.show(SwitchSession({AppEntry(1, "Safari"), AppEntry(2, "Stocks"), AppEntry(3, "☃"),
                              AppEntry::pending(4, "微信")},
                             false),
               {});
    auto &view = static_cast<VontrelCore::SwitcherView &>(*panel.window().childAt(20, 20));
    const auto &apps = panel.model().session().apps();
    EXPECT_EQ(view.tileLabel(apps[0]), "Safari，S");
    EXPECT_EQ(view.tileLabel(apps[1]), "Stocks，S ×2，已选中");
    EXPECT_EQ(view.tileLabel(apps[2]), "☃，—");
    EXPECT_EQ(view.tileLabel(apps[3]), "微信"); // its initial is still being worked out
}

std::vector<Platform::AXElementRef> children(const Platform::AXElementRef &element) {
    Platform::AXValue value;
    element->copyAttribute("AXChildren", value);
    const auto *list = std::get_if<std::vector<Platform::AXElementRef>>(&value);
    return list ? *list : std::vector<Platform::AXElementRef>{};
}

std::string text(const Platform::AXElementRef &element, const std::string &attribute) {
    Platform::AXValue value;
    element->copyAttribute(attribute, value);
    const auto *string = std::get_if<std::string>(&value);
    return string ? *string : "<none>";
}

// Read as a screen reader reads the program: the panel's window, and below its strip one button
// per tile, labelled as the tile shows it and selecting its application when pressed.
TEST(SwitcherPanel, EveryTileIsAButtonInTheProgramsAccessibilityTree) {
    Platform::Simulated::AccessibilityAdapter::install();
    const auto application = Platform::OwnProcessAccessibility::installed()->applicationElement(nullptr);
    SwitcherPanel panel("Tavrin 应用切换器", ocean, true);
    std::vector<std::int32_t> selected;
    panel.model().onSelect = [&](std::int32_t pid) { selected.push_back(pid); };
    panel.show(session(), {});

    Platform::AXElementRef window;
    for (const auto &candidate : children(application))
        if (text(candidate, "AXTitle") == "Tavrin 应用切换器")
            window = candidate;
    ASSERT_TRUE(window);
    const auto strip = children(window);
    ASSERT_EQ(strip.size(), 1u);
    const auto tiles = children(strip[0]);
    std::vector<std::string> seen;
    for (const auto &tile : tiles)
        seen.push_back(text(tile, "AXRole") + " " + text(tile, "AXTitle"));
    EXPECT_EQ(seen, (std::vector<std::string>{"AXButton 访达，F", "AXButton 微信，W，已选中",
                                              "AXButton Safari，S", "AXButton Stocks，S ×2"}));

    ASSERT_EQ(tiles[3]->performAction("AXPress"), Platform::AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !selected.empty(); }));
    EXPECT_EQ(selected, std::vector<std::int32_t>{14});
    panel.update(SwitchSession({AppEntry(11, "访达"), AppEntry(13, "Safari")}, false));
    EXPECT_EQ(children(strip[0]).size(), 2u);
    EXPECT_EQ(text(children(strip[0])[1], "AXTitle"), "Safari，S，已选中");
    panel.hide();
}

} // namespace
