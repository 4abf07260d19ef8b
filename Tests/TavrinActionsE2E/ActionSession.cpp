/*
 * Runs single actions in a live session and makes their outcome comparable. SetUp builds the
 * runner on the session's program client, and startFixture supplies the process that run and
 * failureOf aim at. Both wait for the action's task to finish, so a test can look at the desktop
 * right after them. windowRecord asks the desktop through the control channel, while windowFrame
 * takes the bounds from the program's own window list.
 */
#include "ActionSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/FinishTask.h"

#include "Platform/Display.h"
#include "Platform/WindowList.h"

using Json = nlohmann::json;

namespace {

// Same as SimDesktopAppKitQt::FixtureApplication::OutputFolderKey, which the test does not link.
constexpr auto outputFolderKey = "VerificationOutputFolder";

} // namespace

void ActionSession::SetUp() {
    // The base comes first, because the runner is built on the program client of a running
    // session.
    FixtureAppsSession::SetUp();
    runner_ = std::make_unique<Tavrin::ActionRunner>(program());
}

void ActionSession::TearDown() {
    // The runner goes before the session, since it works on the program client that the base takes
    // down.
    runner_.reset();
    FixtureAppsSession::TearDown();
}

pid_t ActionSession::startFixture() {
    // Written before the launch, so the folder is already set when the fixture starts.
    control({"defaults", "write", std::string(SimDesktopFixtures::actionFixture), outputFolderKey,
             output().string()});
    const pid_t pid = launch(SimDesktopFixtures::actionFixture);
    EXPECT_TRUE(
        waitForOutput("fixture-state.json", [](const Json &s) { return s.contains("frameHistory"); }));
    return pid;
}

void ActionSession::run(Domvel::Action action, pid_t target, std::optional<std::string> resource,
                        std::optional<std::string> bundleIdentifier, bool hideOnRepeat) {
    const auto app = program().workspace().runningApplication(target);
    // ASSERT leaves only this function, so a caller carries on after it. failureOf would then
    // return an empty string, though the test is already marked as failed.
    ASSERT_TRUE(app) << "no application " << target;
    TestSupport::finish(runner_->run(action, Tavrin::TargetApplication::of(*app), {}, std::move(resource),
                                     std::move(bundleIdentifier), hideOnRepeat));
}

std::string ActionSession::failureOf(Domvel::Action action, pid_t target, std::optional<std::string> resource,
                                     std::optional<std::string> bundleIdentifier, bool hideOnRepeat) {
    try {
        run(action, target, std::move(resource), std::move(bundleIdentifier), hideOnRepeat);
    } catch (const Tavrin::ActionRunner::Failure &failure) {
        return failure.message();
    }
    return {};
}

Json ActionSession::windowRecord(pid_t pid) {
    for (const auto &w : control({"window", "list"}))
        if (w["ownerPid"] == pid && w["level"] == 0)
            return w;
    // Null stands for "no such window", and windowFrame checks for it before reading the number.
    return nullptr;
}

// The whole window, title bar included, as the window list gives it to programs.
SystemValues::BottomLeftRect ActionSession::windowFrame(pid_t pid) {
    const Json record = windowRecord(pid);
    auto *list = program().windowList();
    const auto listed =
        record.is_null() || !list ? std::nullopt : list->window(record["windowId"].get<std::uint32_t>());
    // An absent record, list or bounds gives an empty rectangle instead of a crash.
    if (!listed || listed->empty() || !listed->front().bounds)
        return {};
    const auto displays = program().displays().displays();
    // The flip is made about the top edge of the first display: with a top of 900, a window 811
    // high that starts 25 from the top has its bottom edge at 64.
    const double top = displays.empty() ? 0 : displays.front().frame.maxY();
    return Platform::Display::toCocoa(*listed->front().bounds, top);
}
