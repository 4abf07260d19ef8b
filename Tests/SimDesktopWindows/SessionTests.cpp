#include "WindowsSession.h"

#include "Platform/LoginItems.h"
#include "Platform/SystemSettings.h"
#include "Platform/Workspace.h"

#include "Base/Error.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Platform::LoginItemStatus;
using Platform::WorkspaceNotification;

namespace {

// Runs the main queue until `probe` holds; false after `timeout`.
bool mainQueueUntil(const std::function<bool()> &probe, std::chrono::milliseconds timeout = 3000ms) {
    return waitFor(
        [&] {
            QCoreApplication::processEvents();
            return probe();
        },
        timeout);
}

} // namespace

// Locking resigns the session and unlocking makes it active again, in that order on the main
// queue; the lock shows in the session dictionary (absent before the first lock).
TEST(Session, LockAndUnlockReachTheMainQueueInOrder) {
    WindowsSession s;
    auto &program = s.program();
    std::vector<std::string> seen;
    auto resign = program.workspace().observe(WorkspaceNotification::sessionDidResignActive,
                                              [&](const auto &) { seen.push_back("resign"); });
    auto become = program.workspace().observe(WorkspaceNotification::sessionDidBecomeActive,
                                              [&](const auto &) { seen.push_back("become"); });
    EXPECT_FALSE(program.settings().screenIsLocked().has_value());
    s.run({"session", "lock"});
    EXPECT_EQ(program.settings().screenIsLocked(), std::optional<bool>(true));
    s.run({"session", "unlock"});
    EXPECT_EQ(program.settings().screenIsLocked(), std::optional<bool>(false));
    ASSERT_TRUE(mainQueueUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"resign", "become"}));
}

TEST(LoginItems, RegisterApproveUnregisterAndFailures) {
    WindowsSession s;
    auto *items = s.program().loginItems();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::notRegistered);

    // Registration that waits for the user's approval, then the approval given in the settings.
    s.run({"login-items", "approval", "on"});
    items->registerMainApp();
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::requiresApproval);
    s.run({"login-items", "approve", "com.orvane.tavrin.window-tests"});
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::enabled);

    // The registry is the session's, not the connection's: a restarted program sees it.
    {
        Platform::Simulated::DesktopClient::Options options;
        options.bundleIdentifier = "com.orvane.tavrin.window-tests";
        options.activationPolicy = Platform::ActivationPolicy::accessory;
        options.socketPath = s.server().socketPath();
        Platform::Simulated::DesktopClient again(options);
        EXPECT_EQ(again.loginItems()->mainAppStatus(), LoginItemStatus::enabled);
    }
    EXPECT_EQ(s.run({"login-items", "list"}), Json({{"com.orvane.tavrin.window-tests", "enabled"}}));

    // A refused change throws and leaves the status alone.
    s.run({"login-items", "fail", "unregister"});
    EXPECT_THROW(items->unregisterMainApp(), Base::Error);
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::enabled);
    items->unregisterMainApp();
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::notRegistered);
    s.run({"login-items", "fail", "register"});
    EXPECT_THROW(items->registerMainApp(), Base::Error);
    EXPECT_EQ(items->mainAppStatus(), LoginItemStatus::notRegistered);

    // Opening the Login Items pane is recorded.
    EXPECT_TRUE(items->openSystemSettingsLoginItems());
    bool recorded = false;
    for (const auto &o : s.run({"opens"}))
        recorded = recorded || o["url"].get<std::string>().rfind("x-apple.systempreferences:", 0) == 0;
    EXPECT_TRUE(recorded);
}
