#include "WindowsSession.h"

#include "Platform/Accessibility.h"
#include "Platform/WindowList.h"
#include "SimDesktop/Protocol/WindowMessages.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

std::vector<Platform::WindowInfo> onScreen(WindowsSession &s, bool excludeDesktop = true) {
    auto list = s.program().windowList()->onScreenWindows(excludeDesktop);
    EXPECT_TRUE(list.has_value());
    return list.value_or(std::vector<Platform::WindowInfo>{});
}

bool listed(WindowsSession &s, std::uint32_t window) {
    auto list = onScreen(s);
    return std::any_of(list.begin(), list.end(), [&](const auto &w) { return w.number == window; });
}

Json record(WindowsSession &s, std::uint32_t window) {
    for (const auto &w : s.run({"window", "list"}))
        if (w["windowId"] == window)
            return w;
    return nullptr;
}

// Events the fixture received, of one type.
Json received(const WindowsSession::Fixture &f, int type) {
    Json out = Json::array();
    for (const auto &e : f.state().value("events", Json::array()))
        if (e["type"] == type)
            out.push_back(e);
    return out;
}

// A fixture with a plain window, a click-through overlay over the whole screen and a
// non-activating panel.
Json layeredWindows() {
    return {{"windows",
             {{{"frame", {900, 600, 400, 200}}, {"title", "Main"}},
              {{"frame", {0, 0, 1440, 900}},
               {"level", 25},
               {"clickThrough", true},
               {"fields", {{"collectionBehavior", 321}, {"canBecomeKey", false}}}},
              {{"frame", {600, 400, 200, 100}},
               {"level", 101},
               {"fields", {{"style", 128}, {"collectionBehavior", 322}, {"floating", true}}}}}}};
}

} // namespace

TEST(WindowList, LevelsHitTestingAndNonActivatingPanel) {
    WindowsSession s;
    auto f = s.launch("com.test.layers", layeredWindows());
    const auto main = f.windows[0], overlay = f.windows[1], panel = f.windows[2];

    // Front to back by level, every entry carrying its owner; no desktop element.
    auto list = onScreen(s);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].number, panel);
    EXPECT_EQ(list[0].layer, 101);
    EXPECT_EQ(list[1].number, overlay);
    EXPECT_EQ(list[1].layer, 25);
    EXPECT_EQ(list[2].number, main);
    EXPECT_EQ(list[2].layer, 0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list[i].ownerPid, f.pid);
    ASSERT_TRUE(list[2].bounds.has_value());
    // The whole window: the title bar above its content included.
    constexpr double bar = SimDesktop::WindowWire::TitleBarHeight;
    EXPECT_EQ(*list[2].bounds, (SystemValues::TopLeftRect{900, 600 - bar, 400, 200 + bar}));
    for (const auto &w : list)
        EXPECT_GT(w.layer, -1000);
    EXPECT_EQ(record(s, overlay)["collectionBehavior"], 321);

    // Another app in front: a click on the panel reaches the panel and changes neither the front
    // app nor the key window.
    ASSERT_TRUE(s.run({"activate", "com.apple.finder"})["accepted"].get<bool>());
    const Json finder = s.run({"front"});
    const Json keyBefore = s.run({"window", "list"});
    auto keyOf = [](const Json &all) {
        for (const auto &w : all)
            if (w["key"].get<bool>())
                return w["windowId"].get<std::uint32_t>();
        return 0u;
    };
    s.run({"pointer", "650", "450"});
    s.run({"mouse", "click", "left"});
    ASSERT_TRUE(f.waitForState([](const Json &st) {
        return std::count_if(st["events"].begin(), st["events"].end(),
                             [](const Json &e) { return e["type"] == 2; }) >= 1;
    }));
    EXPECT_EQ(received(f, 1).at(0)["window"], panel);
    EXPECT_EQ(s.run({"front"})["pid"], finder["pid"]);
    EXPECT_EQ(keyOf(s.run({"window", "list"})), keyOf(keyBefore));

    // A click elsewhere passes through the overlay to the main window and brings the app forward.
    s.run({"pointer", "950", "650"});
    s.run({"mouse", "click", "left"});
    ASSERT_TRUE(f.waitForState([](const Json &st) {
        return std::count_if(st["events"].begin(), st["events"].end(),
                             [](const Json &e) { return e["type"] == 2; }) >= 2;
    }));
    EXPECT_EQ(received(f, 1).at(1)["window"], main);
    EXPECT_EQ(received(f, 1).at(1)["windowLocation"], Json({50, 50}));
    EXPECT_EQ(s.run({"front"})["pid"], f.pid);
    EXPECT_EQ(keyOf(s.run({"window", "list"})), main);
    EXPECT_TRUE(f.waitForState([&](const Json &st) { return st["keyWindow"] == main; }));

    // Keys go to the key window of the front app.
    s.run({"key", "press", "0"});
    ASSERT_TRUE(f.waitForState([](const Json &st) {
        return std::any_of(st["events"].begin(), st["events"].end(),
                           [](const Json &e) { return e["type"] == 10; });
    }));
    EXPECT_EQ(received(f, 10).at(0)["window"], main);
    EXPECT_EQ(received(f, 10).at(0)["keyCode"], 0);
    EXPECT_EQ(received(f, 10).at(0)["characters"], "a");
}

TEST(WindowList, MinimiseThroughAccessibilityAndHide) {
    WindowsSession s;
    auto f =
        s.launch("com.test.minimise", {{"windows", {{{"frame", {200, 150, 500, 400}}, {"title", "Doc"}}}}});
    const auto window = f.windows[0];
    auto app = s.program().accessibility()->applicationElement(f.pid);
    Platform::AXValue focused;
    ASSERT_EQ(app->copyAttribute("AXFocusedWindow", focused), Platform::AXError::success);
    auto element = std::get<Platform::AXElementRef>(focused);

    ASSERT_EQ(element->setAttribute("AXMinimized", true), Platform::AXError::success);
    EXPECT_FALSE(listed(s, window));
    EXPECT_TRUE(f.waitForState(
        [&](const Json &st) { return st["windows"][std::to_string(window)]["minimized"] == true; }));
    Platform::AXValue value;
    ASSERT_EQ(element->copyAttribute("AXMinimized", value), Platform::AXError::success);
    EXPECT_EQ(std::get<bool>(value), true);
    // A minimised window stays the app's focused and main window, as on the real system.
    for (const char *attribute : {"AXFocusedWindow", "AXMainWindow"}) {
        ASSERT_EQ(app->copyAttribute(attribute, value), Platform::AXError::success) << attribute;
        EXPECT_TRUE(std::get<Platform::AXElementRef>(value)->isEqual(*element)) << attribute;
    }
    ASSERT_EQ(element->copyAttribute("AXMain", value), Platform::AXError::success);
    EXPECT_EQ(std::get<bool>(value), true);

    // Activation leaves it minimised; restoring through Accessibility brings it back.
    s.run({"activate", std::to_string(f.pid)});
    EXPECT_FALSE(listed(s, window));
    ASSERT_EQ(element->setAttribute("AXMinimized", false), Platform::AXError::success);
    EXPECT_TRUE(listed(s, window));
    EXPECT_TRUE(f.waitForState(
        [&](const Json &st) { return st["windows"][std::to_string(window)]["minimized"] == false; }));
    EXPECT_EQ(f.frameHistory(window), Json::array({{200, 150, 500, 400}}));

    // Hiding the app takes all its windows off the list; unhiding brings them back.
    s.run({"hide", std::to_string(f.pid)});
    auto list = onScreen(s);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const auto &w) { return w.ownerPid == f.pid; }));
    s.run({"unhide", std::to_string(f.pid)});
    EXPECT_TRUE(listed(s, window));
}

TEST(WindowList, SingleWindowQueryAndHooks) {
    WindowsSession s;
    auto f =
        s.launch("com.test.single", {{"windows", {{{"frame", {10, 40, 300, 200}}, {"title", "Panel"}}}}});
    const auto window = f.windows[0];
    auto &list = *s.program().windowList();

    // Forced off screen for one query: the next one is on screen again.
    s.run({"window", "offscreen", std::to_string(window), "1"});
    for (bool expected : {false, true}) {
        auto one = list.window(window);
        ASSERT_TRUE(one && one->size() == 1);
        EXPECT_EQ(one->front().number, window);
        EXPECT_EQ(one->front().onScreen, expected);
    }
    // An unknown number gives an empty list.
    auto none = list.window(999999);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    // A minimised window answers "not on screen".
    s.run({"window", "minimise", std::to_string(window)});
    auto minimised = list.window(window);
    ASSERT_TRUE(minimised && minimised->size() == 1);
    EXPECT_FALSE(minimised->front().onScreen);
    s.run({"window", "restore", std::to_string(window)});

    // The list can be made unreadable, and an entry can lack convertible bounds.
    s.run({"windowlist", "fail", "1"});
    EXPECT_FALSE(list.onScreenWindows(true).has_value());
    EXPECT_TRUE(list.onScreenWindows(true).has_value());
    s.run({"window", "no-bounds", std::to_string(window)});
    auto entries = *list.onScreenWindows(true);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &w) { return w.number == window; });
    ASSERT_NE(it, entries.end());
    EXPECT_FALSE(it->bounds.has_value());
    // The user's minimise and restore reached the owner in order.
    EXPECT_TRUE(f.waitForState(
        [&](const Json &st) { return st["windows"][std::to_string(window)]["minimized"] == false; }));
}

// A titled window shown with its title bar under the menu bar comes down until the bar shows, so
// it can still be dragged; a window at another level, or one placed lower, stays where it asked.
TEST(WindowList, ATitleBarIsKeptBelowTheMenuBar) {
    WindowsSession s;
    auto f = s.launch("com.test.high", {{"windows",
                                         {{{"frame", {100, 0, 300, 200}}, {"title", "High"}},
                                          {{"frame", {500, 0, 300, 200}}, {"level", 25}},
                                          {{"frame", {100, 300, 300, 200}}, {"title", "Low"}}}}});
    const double visibleTop = s.run({"displays"})[0]["cgVisibleFrame"][1].get<double>();
    EXPECT_EQ(record(s, f.windows[0])["frame"], Json::array({100, visibleTop + 28, 300, 200}));
    EXPECT_EQ(record(s, f.windows[1])["frame"], Json::array({500, 0, 300, 200}));
    EXPECT_EQ(record(s, f.windows[2])["frame"], Json::array({100, 300, 300, 200}));
    // The owner is told the frame it got.
    EXPECT_TRUE(f.waitForState([&](const Json &) {
        return f.lastFrame(f.windows[0]) == Json::array({100, visibleTop + 28, 300, 200});
    }));
}

// Finder's desktop-icon window sits below everything, only in the list that keeps desktop
// elements; with CreateDesktop false a restarted Finder has none, and it does not take the front.
TEST(WindowList, FinderDesktopIconWindow) {
    WindowsSession s;
    auto f = s.launch("com.test.front", {{"windows", {{{"frame", {900, 600, 300, 200}}}}}});
    auto desktopEntries = [&](bool exclude) {
        std::vector<Platform::WindowInfo> out;
        for (const auto &w : onScreen(s, exclude))
            if (w.layer <= -1000)
                out.push_back(w);
        return out;
    };
    auto all = onScreen(s, false);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.back().layer, -1000);
    EXPECT_EQ(all.back().bounds, (SystemValues::TopLeftRect{0, 0, 1440, 900}));
    EXPECT_TRUE(desktopEntries(true).empty());
    // Not among Finder's Accessibility windows either.
    const pid_t finder = s.run({"status"})["standIns"]["finder"]["pid"].get<pid_t>();
    Platform::AXValue windows;
    ASSERT_EQ(s.program().accessibility()->applicationElement(finder)->copyAttribute("AXWindows", windows),
              Platform::AXError::success);
    EXPECT_EQ(std::get<std::vector<Platform::AXElementRef>>(windows).size(), 1u);

    s.run({"defaults", "write", "com.apple.finder", "CreateDesktop", "-bool", "false"});
    s.run({"kill", "com.apple.finder"});
    ASSERT_TRUE(waitFor(
        [&] {
            auto st = s.run({"status"})["standIns"]["finder"];
            if (st["restarts"] != 1 || st["running"] != true)
                return false;
            for (const auto &a : s.run({"apps"}))
                if (a["bundleId"] == "com.apple.finder")
                    return true;
            return false;
        },
        3s));
    ASSERT_TRUE(
        waitFor([&] { return onScreen(s, false).size() == 1 + 1; }, 3s)); // Finder's window, the fixture's
    EXPECT_TRUE(desktopEntries(false).empty());
    EXPECT_EQ(s.run({"front"})["pid"], f.pid);
}

TEST(WindowList, TheSheetOfAWindowIsAListOfOne) {
    WindowsSession s;
    SimDesktop::Client::Options options;
    options.socketPath = s.server().socketPath();
    options.autoStart = false;
    SimDesktop::Client app(options);
    app.registerApp("com.test.sheets");
    const std::uint32_t main = app.createWindow({100, 100, 600, 400});
    const std::uint32_t sheet = app.createWindow({0, 0, 300, 200});
    const std::uint32_t child = app.createWindow({0, 0, 200, 100});
    app.updateWindow(child, {{"parent", main}, {"parentRelation", "child"}});
    auto &list = *s.program().windowList();
    const auto sheets = [&](std::uint32_t window) {
        std::vector<std::uint32_t> numbers;
        for (const auto &w : list.attachedSheet(window).value())
            numbers.push_back(w.number);
        return numbers;
    };
    EXPECT_EQ(sheets(main), std::vector<std::uint32_t>{}) << "a child window is not a sheet";

    app.updateWindow(sheet, {{"parent", main}, {"parentRelation", "sheet"}});
    EXPECT_EQ(sheets(main), std::vector<std::uint32_t>{sheet});
    EXPECT_EQ(sheets(sheet), std::vector<std::uint32_t>{});
    EXPECT_EQ(sheets(999999), std::vector<std::uint32_t>{}) << "an unknown window has none";

    app.closeWindow(sheet);
    EXPECT_EQ(sheets(main), std::vector<std::uint32_t>{});
}

// The main display is the one holding the key window, not always the primary.
TEST(WindowList, TheMainDisplayIsTheKeyWindows) {
    const Json primary = {{"frame", {0, 0, 1440, 900}}, {"builtIn", true}, {"displayId", 1}};
    const Json second = {{"frame", {1440, 0, 1920, 1080}}, {"builtIn", false}, {"displayId", 2}};
    WindowsSession s(Json{{"displays", {primary, second}}});
    auto mainIs = [&](std::uint32_t identifier) {
        return waitFor([&] {
            const auto main = s.program().displays().mainDisplay();
            return main && main->identifier == identifier;
        });
    };
    s.launch("com.test.away", {{"windows", {{{"frame", {1500, 100, 400, 300}}, {"title", "Away"}}}}});
    EXPECT_TRUE(mainIs(2));
    // Mostly on the primary, partly across the edge.
    s.launch("com.test.home", {{"windows", {{{"frame", {1200, 100, 400, 300}}, {"title", "Home"}}}}});
    EXPECT_TRUE(mainIs(1));
}

// A global monitor sees clicks delivered to other applications, on the main thread, until removed.
TEST(WindowList, AGlobalMonitorSeesClicksInOtherApplications) {
    WindowsSession s;
    s.launch("com.test.clicked", {{"windows", {{{"frame", {100, 100, 400, 300}}, {"title", "Target"}}}}});
    auto *monitors = s.program().globalMonitors();
    ASSERT_TRUE(monitors);
    std::vector<std::uint32_t> seen;
    auto monitor =
        monitors->addGlobalMonitor(SystemValues::eventMaskBit(SystemValues::EventType::LeftMouseDown),
                                   [&](const SystemValues::Event &e) { seen.push_back(e.type); });
    ASSERT_TRUE(monitor);
    s.run({"mouse", "move", "200", "200"});
    s.run({"mouse", "click", "left"});
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return seen.size() == 1;
    }));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{SystemValues::EventType::LeftMouseDown}))
        << "the up is not asked for";

    monitor.reset();
    s.run({"mouse", "click", "left"});
    std::this_thread::sleep_for(200ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1u);
}
