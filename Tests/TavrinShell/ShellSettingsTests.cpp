#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/BackgroundInputRecovery.h"
#include "Tavrin/Shell/LoginItemSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using Platform::LoginItemStatus;
using Tavrin::AppVisibilitySettings;
using Tavrin::BackgroundInputRecovery;
using Tavrin::LoginItemSettings;

// Missing keys and anything that is not a Boolean show the icon; a change stores both keys and
// applies once, even when the value is unchanged.
TEST(AppVisibility, ReadsLenientlyAndStoresBothKeysOnEveryChange) {
    struct Case {
        const char *name;
        std::optional<SystemValues::PlistValue> stored;
        bool shows;
    };
    for (const auto &c : std::vector<Case>{{"missing", std::nullopt, true},
                                           {"false", SystemValues::PlistValue(false), false},
                                           {"true", SystemValues::PlistValue(true), true},
                                           {"a string", SystemValues::PlistValue(std::string("no")), true}}) {
        SCOPED_TRACE(c.name);
        PlatformFakes::FakeDesktop desktop;
        auto defaults = desktop.preferences().standard();
        if (c.stored)
            defaults->set(AppVisibilitySettings::dockIconKey, *c.stored);
        AppVisibilitySettings visibility(defaults);
        EXPECT_EQ(visibility.showsDockIcon(), c.shows);
        EXPECT_TRUE(visibility.showsMenuBarIcon());
        int applied = 0;
        QObject::connect(&visibility, &AppVisibilitySettings::changed, [&] { ++applied; });
        visibility.setShowsMenuBarIcon(true);
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(defaults->object(AppVisibilitySettings::dockIconKey), SystemValues::PlistValue(c.shows));
        EXPECT_EQ(defaults->object(AppVisibilitySettings::menuBarIconKey), SystemValues::PlistValue(true));
    }
}

// The switch shows what the system reports; a refused change gives the one sentence, and the next
// change clears it before trying.
TEST(LoginItem, ShowsTheSystemsAnswerAndOneSentenceOnFailure) {
    PlatformFakes::FakeDesktop desktop;
    auto &items = *desktop.loginItems();
    LoginItemSettings login(&items);
    EXPECT_FALSE(login.enabled());
    items.setNeedsApproval(true);
    login.setEnabled(true);
    EXPECT_TRUE(login.enabled());
    EXPECT_TRUE(login.needsApproval());
    EXPECT_EQ(login.error(), std::nullopt);
    items.failNextUnregisters(1);
    login.setEnabled(false);
    EXPECT_EQ(login.error(), LoginItemSettings::failureMessage);
    EXPECT_TRUE(login.enabled());
    login.setEnabled(false);
    EXPECT_EQ(login.error(), std::nullopt);
    EXPECT_FALSE(login.enabled());
    items.setStatus(LoginItemStatus::enabled); // approved in the system settings meanwhile
    login.refresh();
    EXPECT_TRUE(login.enabled());
    EXPECT_FALSE(login.needsApproval());
}

// One timer and one pair of observers however often it starts; wake and session activation ask
// for a rebuild; the activity is held once and ended by stop.
TEST(BackgroundRecovery, StartsOnceRebuildsAfterWakeAndHoldsOneActivity) {
    PlatformFakes::FakeDesktop desktop;
    std::vector<bool> calls;
    BackgroundInputRecovery recovery(desktop.workspace(), desktop.activities(),
                                     [&](bool rebuild) { calls.push_back(rebuild); });
    recovery.start(std::chrono::milliseconds(20));
    recovery.start(std::chrono::milliseconds(20));
    desktop.workspace().broadcast(Platform::WorkspaceNotification::didWake);
    desktop.workspace().broadcast(Platform::WorkspaceNotification::sessionDidBecomeActive);
    desktop.settle();
    EXPECT_EQ(calls, (std::vector<bool>{true, true}));
    calls.clear();
    QCoreApplication::processEvents();
    while (calls.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(calls.front(), false);

    recovery.updateActivity(true);
    recovery.updateActivity(true);
    EXPECT_EQ(desktop.activities().begun(), 1);
    EXPECT_EQ(desktop.activities().active().front().options, BackgroundInputRecovery::activityOptions);
    recovery.stop();
    EXPECT_TRUE(desktop.activities().active().empty());
    calls.clear();
    desktop.workspace().broadcast(Platform::WorkspaceNotification::didWake);
    desktop.settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 60);
    EXPECT_TRUE(calls.empty());
}

} // namespace
