/*
 * Checks state that a simulated desktop session keeps outside the program under test: its login
 * item and whether the screen is locked. Control commands change the session, and a connected
 * desktop client reads the outcome. The first test carries a login item through approval, a
 * refused removal and a reconnect. The second has two processes listening before the commands run,
 * then replaces an event tap.
 */
#include "ProbeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "Base/Error.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

using TestSupport::waitFor;

using nlohmann::json;
using Platform::LoginItemStatus;
using Platform::WorkspaceNotification;

namespace {

class SessionState : public ProbeSession {};

TEST_F(SessionState, TheLoginItemNeedsApprovalCanFailAndOutlivesTheProgram) {
    auto desktop = connectDesktop("com.example.tavrin");
    Platform::LoginItems *items = desktop->loginItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::notRegistered);

    // Approval is switched on before registering, so the item stops at requiresApproval; the
    // approve command further down takes it to enabled.
    control({"login-items", "approval", "on"});
    items->registerMainApp();
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::requiresApproval);
    EXPECT_TRUE(items->openSystemSettingsLoginItems());
    EXPECT_EQ(control({"opens"}).back()["url"],
              "x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    control({"login-items", "approve", "com.example.tavrin"});
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::enabled);

    // Nothing here switches this failure off again, yet the unregister after the restart is
    // expected to go through.
    control({"login-items", "fail", "unregister"});
    EXPECT_THROW(items->unregisterMainApp(), Base::Error);
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::enabled) << "a refused change changes nothing";

    // The program quits and starts again: the registry kept the item.
    desktop.reset();
    // items was obtained from the client that has just been destroyed, so from here on the login
    // items are fetched from the new one.
    desktop = connectDesktop("com.example.tavrin");
    EXPECT_EQ(desktop->loginItems()->mainAppStatus(), LoginItemStatus::enabled);
    desktop->loginItems()->unregisterMainApp();
    EXPECT_EQ(desktop->loginItems()->mainAppStatus(), LoginItemStatus::notRegistered);
}

TEST_F(SessionState, LockUnlockAndWakeReachEveryProcessAndTheLockedKeyFollows) {
    auto other = startProbe("com.example.switcher");
    const auto desktop = connectDesktop("com.example.tavrin");
    std::vector<std::string> heard;
    std::vector<Platform::Subscription> subscriptions;
    // The callbacks copy name, which ends with its loop pass, but refer to heard, which is
    // declared before subscriptions and so is destroyed after them.
    for (const auto &[kind, name] : {std::pair{WorkspaceNotification::sessionDidResignActive, "resign"},
                                     std::pair{WorkspaceNotification::sessionDidBecomeActive, "activate"},
                                     std::pair{WorkspaceNotification::didWake, "wake"}})
        subscriptions.push_back(
            desktop->workspace().observe(kind, [&heard, name](const auto &) { heard.push_back(name); }));

    EXPECT_EQ(desktop->settings().screenIsLocked(), std::nullopt)
        << "absent until the screen was ever locked";
    control({"session", "lock"});
    EXPECT_EQ(desktop->settings().screenIsLocked(), std::optional<bool>(true));
    control({"session", "unlock"});
    EXPECT_EQ(desktop->settings().screenIsLocked(), std::optional<bool>(false));
    control({"notify", "wake"});
    EXPECT_TRUE(waitFor([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"resign", "activate", "wake"}));

    json news;
    // news starts empty in each round, so entries from an earlier answer are not counted twice.
    // Entries whose pid is not 0 are dropped, and a timeout shows up in the comparison below.
    waitFor([&] {
        news = json::array();
        for (const auto &n : other.ask("workspace"))
            if (n["pid"] == 0)
                news.push_back({n["name"], n["thread"]});
        return news.size() >= 3;
    });
    EXPECT_EQ(news, json::parse(R"([["sessionDidResignActive","main"],["sessionDidBecomeActive","main"],
                                   ["didWake","main"]])"));

    // What the program does after unlock and wake: taps made anew are listed anew.
    auto tap = desktop->events().createTap(SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                           SystemValues::TapOptions::Default,
                                           SystemValues::EventMask::KeyboardEvents,
                                           [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
    ASSERT_TRUE(tap);
    // The identifier is kept because tap is about to be replaced. The old tap is invalidated
    // first, so the list should hold the new one alone.
    const auto first = tap->identifier();
    tap->invalidate();
    tap = desktop->events().createTap(SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                      SystemValues::TapOptions::Default,
                                      SystemValues::EventMask::KeyboardEvents,
                                      [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
    ASSERT_TRUE(tap);
    const auto list = desktop->events().tapList(desktop->events().tapCount().value_or(0)).value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].eventTapID, first);
    EXPECT_EQ(list[0].eventTapID, tap->identifier());
}

} // namespace
