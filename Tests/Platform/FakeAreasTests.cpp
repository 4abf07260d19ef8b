/*
 * Exercises the desktop fake one area at a time: window list, login items, icons, global event
 * monitors, application requests and bundles. Every test builds its own FakeDesktop, so scripted
 * state and counters start fresh and the tests can run in any order. A test scripts an area first,
 * then reads it back through the calls that code under test would make. Events and application
 * requests are followed by settle() before their effects are checked.
 */
#include "Platform/Fakes/FakeDesktop.h"

#include "Base/Error.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace SystemValues;
using PlatformFakes::FakeDesktop;

namespace {

WindowInfo window(std::uint32_t number, std::int32_t layer, bool onScreen = true) {
    WindowInfo w;
    w.number = number;
    w.layer = layer;
    w.onScreen = onScreen;
    return w;
}

// A failed read arrives as an empty optional, and value() then throws, so the test fails instead
// of mistaking the failure for an empty list.
std::vector<std::uint32_t> numbers(const std::optional<std::vector<WindowInfo>> &list) {
    std::vector<std::uint32_t> out;
    for (const auto &w : list.value())
        out.push_back(w.number);
    return out;
}

TEST(FakeAreas, TheDesktopServesItsWindowListAndLoginItems) {
    FakeDesktop desktop;
    // The same object is asked through its base class and as the fake, so a test that scripts one
    // is known to script what the code under test receives.
    Platform::Desktop &platform = desktop;
    EXPECT_EQ(platform.windowList(), desktop.windowList());
    EXPECT_EQ(platform.loginItems(), desktop.loginItems());
    EXPECT_EQ(&platform.alerts(), &desktop.alerts());
    EXPECT_EQ(&platform.filePanels(), &desktop.filePanels());
}

TEST(FakeAreas, TheWindowListPutsDesktopElementsLastAndCanFailToRead) {
    FakeDesktop desktop;
    auto &list = *desktop.windowList();
    // Window 1 has by far the lowest layer and is listed first on purpose: it must come out last
    // when desktop elements are included and vanish when they are excluded. Window 3 is off screen
    // and appears in neither list.
    list.setWindows({window(1, -2147483603), window(2, 0), window(3, 0, false), window(4, 25)});
    EXPECT_EQ(numbers(list.onScreenWindows(false)), (std::vector<std::uint32_t>{2, 4, 1}));
    EXPECT_EQ(numbers(list.onScreenWindows(true)), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(list.window(3).value().size(), 1u) << "an off-screen window is still found by number";
    EXPECT_FALSE(list.window(3).value()[0].onScreen);
    // An unknown number is a successful read with no entries, which callers can tell from the
    // empty optional of a failed read.
    EXPECT_TRUE(list.window(99).value().empty());

    // Both kinds of read draw on the same count: one list read and one lookup use up the two
    // failures, and the third read works again.
    list.failNextReads(2);
    EXPECT_FALSE(list.onScreenWindows(true));
    EXPECT_FALSE(list.window(2));
    EXPECT_TRUE(list.window(2));
}

TEST(FakeAreas, LoginItemsNeedApprovalFailOnRequestAndCanBeRemoved) {
    FakeDesktop desktop;
    auto &items = *desktop.loginItems();
    // This has to precede the registration, which then stops at requiresApproval until approve()
    // is called.
    items.setNeedsApproval(true);
    items.registerMainApp();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::requiresApproval);
    items.approve();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::enabled);

    items.failNextUnregisters(1);
    EXPECT_THROW(items.unregisterMainApp(), Base::Error);
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::enabled) << "a failed change changes nothing";
    // The item goes away without unregisterMainApp() being called, so the status can change behind
    // the application's back.
    items.remove();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::notRegistered);
    items.failNextRegisters(1);
    EXPECT_THROW(items.registerMainApp(), Base::Error);
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::notRegistered);

    items.setOpeningSettingsSucceeds(false);
    EXPECT_FALSE(items.openSystemSettingsLoginItems());
    // The attempt is counted even though it was told to fail.
    EXPECT_EQ(items.settingsOpened(), 1);
}

TEST(FakeAreas, IconsAreScriptedOrGenericButNeverEmpty) {
    FakeDesktop desktop;
    auto &workspace = desktop.workspace();
    FileIcon own{FileIconKind::bundle, "/Applications/Tavrin.app/Contents/Resources/AppIcon.png",
                 "png bytes"};
    workspace.setIcon("/Applications/Tavrin.app", own);
    EXPECT_EQ(workspace.iconForFile("/Applications/Tavrin.app"), own);
    // None of these paths has a scripted icon, so the kind must follow from the path alone.
    const struct {
        const char *path;
        FileIconKind kind;
    } generic[] = {{"/System/Applications/Notes.app", FileIconKind::application},
                   {"/Users/me/Documents/", FileIconKind::folder},
                   {"/Users/me/notes.txt", FileIconKind::document}};
    for (const auto &c : generic) {
        const auto icon = workspace.iconForFile(c.path);
        EXPECT_EQ(icon.kind, c.kind) << c.path;
        // A PNG file begins with one non-letter byte followed by the letters PNG, hence the offset
        // of 1. An empty image would make substr() throw and so fail the test too.
        EXPECT_EQ(icon.png.substr(1, 3), "PNG") << c.path;
    }
    // One scripted answer and three generic ones: both sorts are recorded as requests.
    EXPECT_EQ(workspace.iconRequests().size(), 4u);
}

TEST(FakeAreas, GlobalMonitorsSeeWhatOtherApplicationsGet) {
    FakeDesktop desktop;
    auto other = desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(400, "com.example.other"));
    // Declared before the monitor because the handler writes to it by reference; locals are
    // destroyed in reverse order, so the monitor goes first.
    std::vector<std::uint32_t> seen;
    auto monitor = desktop.globalMonitors()->addGlobalMonitor(
        eventMaskBit(EventType::LeftMouseDown), [&](const Event &e) { seen.push_back(e.type); });
    // Each click is settled before returning, so the expectation after it sees whatever was
    // delivered.
    auto click = [&](std::uint32_t type) {
        Event e;
        e.type = type;
        desktop.events().post(TapPoint::HID, e);
        desktop.settle();
    };

    click(EventType::LeftMouseDown);
    EXPECT_TRUE(seen.empty()) << "no other application took it";
    desktop.workspace().setFrontmost(other);
    desktop.settle();
    click(EventType::LeftMouseDown);
    // The mask holds only the button-down bit, so this event must leave the list as it is.
    click(EventType::LeftMouseUp);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{EventType::LeftMouseDown}));
    // Dropping the monitor ends the observation: one more click leaves the count at 1.
    monitor.reset();
    click(EventType::LeftMouseDown);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(FakeAreas, ApplicationRequestsReachObserversOrEndTheLoop) {
    FakeDesktop desktop;
    auto &requests = desktop.applicationRequests();
    requests.requestQuit();
    desktop.settle();
    EXPECT_EQ(requests.loopEndings(), 1) << "nobody observes: the loop ends";

    int quits = 0;
    std::vector<std::string> opened;
    // Both subscriptions stay in variables so that the handlers are still registered when settle()
    // delivers.
    auto quit = requests.observeQuit([&] { ++quits; });
    auto documents = requests.observeOpenDocuments([&](const auto &urls) { opened = urls; });
    requests.requestQuit();
    requests.openDocuments({"/Users/me/a.txt", "file:///Users/me/b.txt"});
    EXPECT_EQ(quits, 0) << "delivered on the next settle";
    desktop.settle();
    EXPECT_EQ(quits, 1);
    // Still the 1 from the unobserved quit above; a quit that finds an observer does not count.
    EXPECT_EQ(requests.loopEndings(), 1) << "the observer ends the loop itself";
    // Plain paths and file URLs come through in order and unchanged.
    EXPECT_EQ(opened, (std::vector<std::string>{"/Users/me/a.txt", "file:///Users/me/b.txt"}));
}

TEST(FakeAreas, BundlesAreScriptedWithTheirResources) {
    FakeDesktop desktop;
    auto &bundles = desktop.bundles();
    EXPECT_FALSE(bundles.mainBundle()) << "a test runs outside any bundle until told";
    bundles.add("/Applications/Tavrin.app", {{"CFBundleIdentifier", "com.example.tavrin"},
                                             {"CFBundleVersion", "42"},
                                             {"CFBundleExecutable", "Tavrin"}});
    bundles.setMain("/Applications/Tavrin.app");
    // The flag marks the file as executable. The icon below is added without it, and the
    // isExecutableFile() checks rely on that difference.
    bundles.addFile("/Applications/Tavrin.app/Contents/Resources/m1ddc", true);
    bundles.addFile("/Applications/Tavrin.app/Contents/Resources/BrandIcon.png");
    const auto main = bundles.mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->identifier(), "com.example.tavrin");
    EXPECT_EQ(main->infoString("CFBundleVersion"), "42");
    EXPECT_EQ(main->executablePath(), "/Applications/Tavrin.app/Contents/MacOS/Tavrin");
    const auto tool = bundles.pathForResource(*main, "m1ddc", "");
    ASSERT_TRUE(tool);
    EXPECT_TRUE(bundles.isExecutableFile(*tool));
    // Name and extension are joined with a dot to give BrandIcon.png; the tool above has no
    // extension and so gets no dot.
    EXPECT_FALSE(bundles.isExecutableFile(*bundles.pathForResource(*main, "BrandIcon", "png")));
    bundles.removeFile(*tool);
    EXPECT_FALSE(bundles.pathForResource(*main, "m1ddc", "")) << "a build without the tool";
}

} // namespace
