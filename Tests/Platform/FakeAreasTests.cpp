#include "Platform/Fakes/FakeDesktop.h"

#include "Base/Error.h"

#include <gtest/gtest.h>

using namespace Platform;
using PlatformFakes::FakeDesktop;

namespace {

WindowInfo window(std::uint32_t number, std::int32_t layer, bool onScreen = true) {
    WindowInfo w;
    w.number = number;
    w.layer = layer;
    w.onScreen = onScreen;
    return w;
}

std::vector<std::uint32_t> numbers(const std::optional<std::vector<WindowInfo>> &list) {
    std::vector<std::uint32_t> out;
    for (const auto &w : list.value())
        out.push_back(w.number);
    return out;
}

TEST(FakeAreas, TheDesktopServesItsWindowListAndLoginItems) {
    FakeDesktop desktop;
    Platform::Desktop &platform = desktop;
    EXPECT_EQ(platform.windowList(), desktop.windowList());
    EXPECT_EQ(platform.loginItems(), desktop.loginItems());
    EXPECT_EQ(&platform.alerts(), &desktop.alerts());
    EXPECT_EQ(&platform.filePanels(), &desktop.filePanels());
}

TEST(FakeAreas, TheWindowListPutsDesktopElementsLastAndCanFailToRead) {
    FakeDesktop desktop;
    auto &list = *desktop.windowList();
    list.setWindows({window(1, -2147483603), window(2, 0), window(3, 0, false), window(4, 25)});
    EXPECT_EQ(numbers(list.onScreenWindows(false)), (std::vector<std::uint32_t>{2, 4, 1}));
    EXPECT_EQ(numbers(list.onScreenWindows(true)), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(list.window(3).value().size(), 1u) << "an off-screen window is still found by number";
    EXPECT_FALSE(list.window(3).value()[0].onScreen);
    EXPECT_TRUE(list.window(99).value().empty());

    list.failNextReads(2);
    EXPECT_FALSE(list.onScreenWindows(true));
    EXPECT_FALSE(list.window(2));
    EXPECT_TRUE(list.window(2));
}

TEST(FakeAreas, LoginItemsNeedApprovalFailOnRequestAndCanBeRemoved) {
    FakeDesktop desktop;
    auto &items = *desktop.loginItems();
    items.setNeedsApproval(true);
    items.registerMainApp();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::requiresApproval);
    items.approve();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::enabled);

    items.failNextUnregisters(1);
    EXPECT_THROW(items.unregisterMainApp(), Base::Error);
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::enabled) << "a failed change changes nothing";
    items.remove();
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::notRegistered);
    items.failNextRegisters(1);
    EXPECT_THROW(items.registerMainApp(), Base::Error);
    EXPECT_EQ(items.mainAppStatus(), LoginItemStatus::notRegistered);

    items.setOpeningSettingsSucceeds(false);
    EXPECT_FALSE(items.openSystemSettingsLoginItems());
    EXPECT_EQ(items.settingsOpened(), 1);
}

TEST(FakeAreas, IconsAreScriptedOrGenericButNeverEmpty) {
    FakeDesktop desktop;
    auto &workspace = desktop.workspace();
    FileIcon own{FileIconKind::bundle, "/Applications/Tavrin.app/Contents/Resources/AppIcon.png", "png bytes"};
    workspace.setIcon("/Applications/Tavrin.app", own);
    EXPECT_EQ(workspace.iconForFile("/Applications/Tavrin.app"), own);
    const struct {
        const char *path;
        FileIconKind kind;
    } generic[] = {{"/System/Applications/Notes.app", FileIconKind::application},
                   {"/Users/me/Documents/", FileIconKind::folder},
                   {"/Users/me/notes.txt", FileIconKind::document}};
    for (const auto &c : generic) {
        const auto icon = workspace.iconForFile(c.path);
        EXPECT_EQ(icon.kind, c.kind) << c.path;
        EXPECT_EQ(icon.png.substr(1, 3), "PNG") << c.path;
    }
    EXPECT_EQ(workspace.iconRequests().size(), 4u);
}

} // namespace
