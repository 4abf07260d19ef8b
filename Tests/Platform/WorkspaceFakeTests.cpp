/*
 * Tests the fake workspace that other tests rely on, so that its applications activate, hide, quit
 * and launch in a known way. The fixture puts two applications into one desktop, brings the finder
 * to the front and records each observed notification as a line of text. Actions change the
 * applications' state at once, unless a delay is set, while the recorded notifications are
 * compared after the desktop has settled. A second theme is that the answer to a request and its
 * effect are separate things.
 */
#include "Platform/Fakes/FakeDesktop.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Platform;
using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using PlatformFakes::FakeWorkspace;

namespace {

class Workspace : public ::testing::Test {
protected:
    FakeDesktop desktop;
    // Members are built in the order they are declared: the desktop has to exist before this
    // reference, and the reference before the two applications added through it.
    FakeWorkspace &workspace = desktop.workspace();
    std::shared_ptr<FakeApplication> finder =
        workspace.addApplication(FakeApplication::Setup::of(300, "com.apple.finder", "访达"));
    std::shared_ptr<FakeApplication> target =
        workspace.addApplication(FakeApplication::Setup::of(400, "com.example.target"));
    std::vector<std::string> heard;
    // Declared after the list the observers write to, so the subscriptions are destroyed before
    // that list is.
    std::vector<Subscription> subscriptions;

    void SetUp() override {
        const std::pair<WorkspaceNotification, const char *> names[] = {
            {WorkspaceNotification::didActivateApplication, "activate"},
            {WorkspaceNotification::didHideApplication, "hide"},
            {WorkspaceNotification::didUnhideApplication, "unhide"},
            {WorkspaceNotification::didTerminateApplication, "terminate"},
            {WorkspaceNotification::didLaunchApplication, "launch"},
        };
        for (const auto &[notification, name] : names)
            subscriptions.push_back(workspace.observe(notification, [this, name](const ApplicationRef &app) {
                // A notification without an application is recorded with the number 0 instead of
                // dereferencing null.
                heard.push_back(std::string(name) + " " + std::to_string(app ? app->processIdentifier() : 0));
            }));
        workspace.setFrontmost(finder);
        // Settling comes before clearing, so that notices raised by the setup do not turn up later
        // among those a test compares.
        desktop.settle();
        heard.clear();
    }
};

TEST_F(Workspace, ActivationBehavioursDecideAcceptanceAndComingForward) {
    struct Case {
        FakeApplication::Activation behaviour;
        bool firstAnswer;
        bool activeAfterFirst;
        bool activeAfterSecond;
    };
    // The answer says that the request was accepted, not that the application came forward:
    // acceptNever answers true and stays inactive after both requests, and acceptOnSecondRequest
    // needs the second one.
    const Case cases[] = {
        {FakeApplication::Activation::accept, true, true, true},
        {FakeApplication::Activation::refuse, false, false, false},
        {FakeApplication::Activation::acceptNever, true, false, false},
        {FakeApplication::Activation::acceptOnSecondRequest, true, false, true},
    };
    for (const auto &c : cases) {
        // A desktop for each case keeps the application of one case from being active or running
        // in the next.
        FakeDesktop local;
        auto app = local.workspace().addApplication(FakeApplication::Setup::of(400, "com.example.target"));
        app->activation = c.behaviour;
        EXPECT_EQ(app->activate(0), c.firstAnswer);
        EXPECT_EQ(app->isActive(), c.activeAfterFirst);
        app->activate(RunningApplication::activateIgnoringOtherApps);
        EXPECT_EQ(app->isActive(), c.activeAfterSecond);
        // The options are recorded for a refused request as well, as the refuse case shows.
        EXPECT_EQ(app->lastActivationOptions, RunningApplication::activateIgnoringOtherApps);
    }
}

TEST_F(Workspace, ADelayedActivationComesForwardWhenTheClockGetsThere) {
    target->activation = FakeApplication::Activation::acceptAfter;
    target->activationDelay = 0.3;
    EXPECT_TRUE(target->activate(0));
    desktop.clock().advance(0.2);
    EXPECT_FALSE(target->isActive());
    // The two steps together reach the delay of 0.3. The application comes forward from the clock
    // alone, without a second request.
    desktop.clock().advance(0.1);
    EXPECT_TRUE(target->isActive());
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), 400);
}

TEST_F(Workspace, HidingOrQuittingTheFrontAppBringsTheMostRecentOneForward) {
    // The finder was in front before, which makes it the most recent application once the target
    // hides or quits.
    target->activate(0);
    ASSERT_TRUE(target->hide());
    EXPECT_TRUE(target->isHidden());
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), 300);
    EXPECT_TRUE(target->activate(0)) << "activation unhides";
    EXPECT_FALSE(target->isHidden());
    ASSERT_TRUE(target->terminate());
    EXPECT_TRUE(target->isTerminated());
    EXPECT_FALSE(target->activate(0)) << "a dead application's actions fail";
    // A finished application can no longer be found by its number, though the test's pointer to it
    // remains usable.
    EXPECT_EQ(workspace.runningApplication(400), nullptr);
    desktop.settle();
    // The order is part of the contract: the front application's hide or terminate comes before
    // the activation of its successor, and unhide comes before the activation that caused it. The
    // failed activation after quitting leaves no entry.
    EXPECT_EQ(heard, (std::vector<std::string>{"activate 400", "hide 400", "activate 300", "unhide 400",
                                               "activate 400", "terminate 400", "activate 300"}));
}

TEST_F(Workspace, HideBehaviours) {
    // A refusal answers false. Ignoring answers true and leaves the application visible, so code
    // that trusts the answer alone would be misled.
    target->hiding = FakeApplication::Hiding::refuse;
    EXPECT_FALSE(target->hide());
    target->hiding = FakeApplication::Hiding::ignore;
    EXPECT_TRUE(target->hide());
    EXPECT_FALSE(target->isHidden());
}

TEST_F(Workspace, LaunchingStartsReopensOrFails) {
    workspace.installBundle("/Applications/Target.app",
                            FakeApplication::Setup::of(0, "com.example.launched"));
    OpenConfiguration config;
    const auto first = QCoro::waitFor(workspace.openApplication("/Applications/Target.app", config));
    ASSERT_TRUE(first.application);
    EXPECT_TRUE(first.application->isActive());
    const auto again = QCoro::waitFor(workspace.openApplication("/Applications/Target.app", config));
    EXPECT_EQ(again.application, first.application) << "a running bundle is reopened, not started twice";
    // Without this flag the running application is returned again; with it a second process
    // starts, which the differing process numbers prove.
    config.createsNewInstance = true;
    const auto second = QCoro::waitFor(workspace.openApplication("/Applications/Target.app", config));
    EXPECT_NE(second.application->processIdentifier(), first.application->processIdentifier());

    const auto missing = QCoro::waitFor(workspace.openApplication("/Applications/Missing.app", {}));
    EXPECT_FALSE(missing.application);
    ASSERT_TRUE(missing.error);
    // The scripted outcome wins even though the bundle is already running and would otherwise be
    // reopened. Callers have to cope with a result that holds neither an application nor an error.
    workspace.scriptLaunch("/Applications/Target.app", FakeWorkspace::LaunchOutcome::neither);
    const auto neither = QCoro::waitFor(workspace.openApplication("/Applications/Target.app", {}));
    EXPECT_FALSE(neither.application);
    EXPECT_FALSE(neither.error);
    // The missing bundle and the scripted outcome count too: the list holds requests, not
    // successes.
    EXPECT_EQ(workspace.launches().size(), 5u);
    EXPECT_EQ(workspace.bundlePathForIdentifier("com.example.launched"), "/Applications/Target.app");
}

TEST_F(Workspace, OpeningUrlsAnswersByScheme) {
    EXPECT_TRUE(
        workspace.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_TRUE(workspace.openURL("https://example.com"));
    EXPECT_FALSE(workspace.openURL("unknown-scheme:x"));
    workspace.failOpening("https://blocked");
    EXPECT_FALSE(workspace.openURL("https://blocked.example"));
    // Both failed attempts are recorded along with the two that succeeded.
    EXPECT_EQ(workspace.opened().size(), 4u);
}

TEST_F(Workspace, ARemovedObserverHearsNothingMore) {
    // Destroying the subscription objects is what ends the observation; there is no separate call
    // for it.
    subscriptions.clear();
    target->activate(0);
    desktop.settle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Workspace, ApplicationsHaveTheirOwnIconOrTheGenericOne) {
    auto setup = FakeApplication::Setup::of(500, "com.example.painted");
    const FileIcon own{FileIconKind::bundle, "/Applications/Painted.app/Contents/Resources/AppIcon.png",
                       "png"};
    setup.icon = own;
    EXPECT_EQ(workspace.addApplication(setup)->icon(), own);
    const auto generic = target->icon();
    EXPECT_EQ(generic.kind, FileIconKind::application);
    // A PNG file starts with one byte that is not text, followed by the letters PNG, hence the
    // offset of 1.
    EXPECT_EQ(generic.png.substr(1, 3), "PNG");
}

TEST_F(Workspace, CooperativeActivationAcceptsWithoutComingForward) {
    workspace.setCooperativeActivation(true);
    // Another application has to be in front here, because that is when a plain request is
    // accepted without effect. The option to ignore other applications still brings the target
    // forward.
    workspace.setFrontmost(finder);
    EXPECT_TRUE(target->activate(0));
    EXPECT_FALSE(target->isActive()) << "accepted, not brought forward: we are not in front";
    EXPECT_TRUE(target->activate(RunningApplication::activateIgnoringOtherApps));
    EXPECT_TRUE(target->isActive());
}

} // namespace
