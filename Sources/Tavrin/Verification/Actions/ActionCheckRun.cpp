/*
 * Presses one synthetic key under a freshly installed rule and waits for the keyboard tap to
 * report what came of it. Installing the rule clears the last report, the key events go out
 * through the HID stream, and the tap's callback fills a shared holder that the waiting coroutine
 * polls. Every event is preceded by a check of the front application. The fixture must be set
 * before its window is taken, and the window taken before a frame is read.
 */
#include "Tavrin/Verification/Actions/ActionCheckRun.h"

#include "LunketCore/Configuration.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Verification/VerificationHarness.h"

namespace Tavrin {

namespace {

using Domvel::Action;

// The launcher's content rectangle in screen points (bottom-left origin).
constexpr SystemValues::BottomLeftRect launcherFrame{80, 80, 500, 300};
constexpr const char *launcherTitle = "Tavrin · 动作验证启动器";
// 80 polls of 0.05 s make about 4 s before a trigger counts as unreported.
constexpr int reportPolls = 80;
constexpr double reportPollInterval = 0.05;
constexpr double repeatInterval = 0.04;
constexpr double settleAfterReport = 0.15;

// The tap's reports land in `reported`.
KeyboardTap::Outputs reportingTo(std::shared_ptr<std::optional<std::string>> reported) {
    KeyboardTap::Outputs outputs;
    outputs.onMapping = [reported](const std::string &text) { *reported = text; };
    return outputs;
}

} // namespace

// Members are initialized in the order of their declaration, not of this list: the runner and the
// report holder are declared before the keyboard tap, which needs both. The files take the member
// folder, as the parameter has been moved from by then.
ActionCheckRun::ActionCheckRun(Platform::Desktop &desktop, std::filesystem::path folder,
                               std::filesystem::path fixturePath)
    : desktop_(desktop), folder_(std::move(folder)), fixturePath_(std::move(fixturePath)), files_(folder_),
      runner_(std::make_shared<ActionRunner>(desktop)),
      keyboard_(
          KeyboardTap::create(desktop, reportingTo(reportedHolder_), {.waiter = {}, .runner = runner_})),
      gestures_(MouseGestureTap::create(desktop)), media_(desktop.events()) {}

// The old tap is stopped before its successor is created, so the two do not listen at once. Fetch
// the reference again after another call, which replaces the tap.
MouseGestureTap &ActionCheckRun::makeGestures(MouseGestureTap::Outputs outputs) {
    gestures_->stop();
    gestures_ = MouseGestureTap::create(desktop_, std::move(outputs));
    return *gestures_;
}

void ActionCheckRun::showLauncher() {
    launcher_ =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    launcher_->setWindowTitle(QString::fromUtf8(launcherTitle));
    const auto displays = desktop_.displays().displays();
    // The rectangle is measured from the bottom left while Qt places windows from the top left, so
    // the first display's upper edge is needed for the conversion. With no display it is taken as
    // 0.
    const double top = displays.empty() ? 0 : displays.front().frame.maxY();
    const auto cg = Platform::Display::toCG(launcherFrame, top);
    launcher_->setGeometry(int(cg.x), int(cg.y), int(cg.width), int(cg.height));
    bringLauncherForward();
}

void ActionCheckRun::bringLauncherForward() {
    // Does nothing before the launcher is shown or after it is closed, so a case may call it at
    // any time.
    if (!launcher_)
        return;
    launcher_->show();
    launcher_->raise();
    launcher_->activateWindow();
    // Raising orders the window among others; activating the application is what brings this
    // process to the front, which the key check asks for.
    if (const auto own = desktop_.workspace().currentApplication())
        own->activate(Platform::RunningApplication::activateIgnoringOtherApps);
}

void ActionCheckRun::closeLauncher() {
    if (launcher_)
        launcher_->close();
    launcher_.reset();
}

void ActionCheckRun::installRule(Action action, std::optional<std::string> resource,
                                 std::optional<std::string> applicationBundleID, bool hide) {
    LunketCore::MappingRule rule(Base::Uuid::random(), std::string(action.title()), std::nullopt,
                                 LunketCore::Shortcut(triggerKeyCode, triggerFlags, "F13"),
                                 LunketCore::Shortcut(0, 0, "A"), true, std::nullopt);
    rule.action = action;
    rule.resource = std::move(resource);
    rule.applicationBundleID = std::move(applicationBundleID);
    rule.hideOnRepeat = hide;
    LunketCore::Configuration configuration;
    // The whole configuration is replaced, so the rule of the previous trigger is gone and one
    // press can match one rule at most.
    configuration.rules = {std::move(rule)};
    keyboard_->update(configuration);
    // Cleared before the key is sent; otherwise the report of an earlier trigger would end the
    // next wait at once.
    reportedHolder_->reset();
}

void ActionCheckRun::requireOwnFront() {
    const auto front = desktop_.workspace().frontmostApplication();
    const auto identifier = front ? front->bundleIdentifier() : std::nullopt;
    // A front application without a bundle identifier counts as foreign, as does having none in
    // front.
    if (!identifier || (*identifier != desktop_.workspace().ownBundleIdentifier() &&
                        *identifier != BuildIdentifiers::actionFixture))
        throw ActionFailure(foreignFrontFailure);
}

// The front is checked again for every event, since it may change between two repeats of a held
// key.
void ActionCheckRun::sendKey(bool down, bool repeating) {
    requireOwnFront();
    auto event = desktop_.events().createKeyboardEvent(nullptr, triggerKeyCode, down);
    if (!event)
        throw ActionFailure("无法创建触发按键事件");
    // The flags are set on the event itself, so no modifier keys have to be pressed to match the
    // rule's shortcut.
    event->flags = triggerFlags;
    event->setIntegerField(SystemValues::EventField::KeyboardAutorepeat, repeating ? 1 : 0);
    desktop_.events().post(SystemValues::TapPoint::HID, *event);
}

QCoro::Task<> ActionCheckRun::trigger(Action action, std::optional<std::string> resource,
                                      std::optional<std::string> applicationBundleID, bool hide,
                                      int repeatCount) {
    installRule(action, std::move(resource), std::move(applicationBundleID), hide);
    sendKey(true, false);
    // A count of 3 sends five events: down, three repeats 0.04 s apart, and up, so the key is held
    // for about 0.12 s.
    for (int i = 0; i < repeatCount; ++i) {
        co_await VerificationHarness::pause(repeatInterval);
        sendKey(true, true);
    }
    sendKey(false, false);
    co_await awaitReport(action);
}

QCoro::Task<> ActionCheckRun::awaitReport(Action action) {
    // The first report of any kind ends the wait; each pause lets the tap and the action run.
    for (int poll = 0; poll < reportPolls && !*reportedHolder_; ++poll)
        co_await VerificationHarness::pause(reportPollInterval);
    const auto &report = *reportedHolder_;
    // Success is read from the wording: a report containing "失败" is a failure, so the tap's texts
    // and this test must change together.
    if (report && report->find("失败") == std::string::npos) {
        // The report may come before the windows have settled, so callers get their turn a little
        // later.
        co_await VerificationHarness::pause(settleAfterReport);
        co_return;
    }
    throw ActionFailure(std::string(action.title()) + "：" + report.value_or("未触发"));
}

void ActionCheckRun::takeFixtureWindow() {
    // Reads the fixture without a test, so it must have been set before.
    window_ = runner_->windows().focusedWindow(*fixture_);
}

SystemValues::BottomLeftRect ActionCheckRun::frame() {
    return runner_->windows().frame(*window_);
}

void ActionCheckRun::pass(const std::string &caseName, nlohmann::json further) {
    // Set last, so these two keys win over equal ones in the details passed in.
    further["case"] = caseName;
    further["status"] = "passed";
    results_.push_back(std::move(further));
}

} // namespace Tavrin
