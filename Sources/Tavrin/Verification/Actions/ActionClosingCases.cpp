/*
 * Runs the action check's last cases against the fixture's window in a fixed order and throws at
 * the first that fails. Keys go out through run.trigger; proof comes back by other routes: the
 * fixture's state file, the captured media events, and a shared outcome that the gesture callback
 * fills. The tap has to listen before the stroke is drawn, and the leak count is read last so that
 * it covers the keys pressed before it.
 */
#include "Tavrin/Verification/Actions/ActionClosingCases.h"

#include "Sorvik/MouseGestureConfiguration.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/Actions/ActionCheckJudgement.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <array>

namespace Tavrin {

namespace {

using Domvel::Action;

struct MediaStep {
    Domvel::Action::Case action;
    std::int32_t keyType;
};

constexpr std::array<MediaStep, 6> mediaSteps{{
    {Action::volumeUp, SystemValues::MediaKey::SoundUp},
    {Action::volumeDown, SystemValues::MediaKey::SoundDown},
    {Action::mute, SystemValues::MediaKey::Mute},
    {Action::playPause, SystemValues::MediaKey::Play},
    {Action::nextTrack, SystemValues::MediaKey::Next},
    {Action::previousTrack, SystemValues::MediaKey::Previous},
}};

// The stroke: twelve steps of 8 points to the left, well past the 28-point minimum.
constexpr int strokeSteps = 12;
constexpr double strokeStep = 8;
constexpr double afterEachEvent = 0.02;
constexpr double afterStroke = 0.5;
constexpr const char *gestureFailure = "鼠标手势共享动作未通过：";

// An absent or non-boolean value gives nullopt, not false. The callers compare with `!= true` and
// `!= false`, and an empty optional differs from both, so a fixture that says nothing fails either
// check.
std::optional<bool> minimised(ActionCheckRun &run) {
    const auto state = run.files().state();
    const auto value = state.find("minimized");
    if (value == state.end() || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

Sorvik::MouseGestureConfiguration centreGesture() {
    Sorvik::MouseGestureRule rule("窗口居中验证", Sorvik::MousePattern::left, Action::center);
    rule.enabled = true;
    // drawStroke puts the same flags on its events; change one and the other has to follow.
    rule.modifiers = ActionCheckRun::triggerFlags;
    Sorvik::MouseGestureConfiguration configuration;
    configuration.enabled = true;
    configuration.rules = {std::move(rule)};
    return configuration;
}

} // namespace

QCoro::Task<> ActionClosingCases::run(ActionCheckRun &run) {
    co_await minimiseAndRestore(run);
    co_await media(run);
    const GestureOutcome outcome = startGestures(run);
    co_await run.trigger(Action::leftHalf);
    co_await drawStroke(run);
    // An empty optional also differs from "passed", so a stroke that set off nothing fails here,
    // as does an action still unfinished when drawStroke's last pause ends.
    if (*outcome != "passed")
        throw ActionFailure(gestureFailure + outcome->value_or("无触发"));
    run.gestures().stop();
    run.pass("真实鼠标轨迹调用共享窗口居中动作");
    requireNoLeak(run);
}

QCoro::Task<> ActionClosingCases::minimiseAndRestore(ActionCheckRun &run) {
    co_await run.trigger(Action::minimize);
    co_await VerificationHarness::pause(0.4);
    if (minimised(run) != true)
        throw ActionFailure("最小化未生效");
    if (const auto fixture = run.desktop().workspace().runningApplication(run.fixture()->pid))
        fixture->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    co_await VerificationHarness::pause(0.3);
    co_await run.trigger(Action::restore);
    co_await VerificationHarness::pause(0.4);
    if (minimised(run) != false)
        throw ActionFailure("恢复最小化未生效");
    run.pass("快捷键最小化与恢复窗口");
}

QCoro::Task<> ActionClosingCases::media(ActionCheckRun &run) {
    for (const MediaStep &step : mediaSteps) {
        const Action action = step.action;
        // Leaves only this action's events to be judged below.
        run.media().clear();
        co_await run.trigger(action, std::nullopt, std::nullopt, false, ActionCheckRun::heldRepeats);
        const auto &words = run.media().values();
        if (!ActionCheckJudgement::isHeldPressOf(words, step.keyType, action.repeatsWhileHeld()))
            throw ActionFailure("媒体事件或长按次数不正确：" + std::string(action.title()));
        run.pass(std::string(action.title()), {{"evidence", mediaEvidence}, {"eventCount", words.size()}});
    }
}

ActionClosingCases::GestureOutcome ActionClosingCases::startGestures(ActionCheckRun &run) {
    // Held by the caller, the tap's callback and the running action, so an action that ends late
    // still has somewhere to write.
    auto outcome = std::make_shared<std::optional<std::string>>();
    ActionRunner &runner = run.runner();
    MouseGestureTap::Outputs outputs;
    outputs.onAction = [outcome, &runner](const Sorvik::MouseGestureRule &rule,
                                          const TargetApplication &app) {
        // The callback cannot wait, so the action runs as a coroutine whose task is dropped and
        // carries on by itself. The lambda captures nothing, because captures would be read
        // through a lambda object that is gone once onAction returns; parameters live in the
        // coroutine's frame. Hence rule and app come by value, while runner is a reference and
        // must outlive the action.
        auto body = [](GestureOutcome outcome, ActionRunner &runner, Sorvik::MouseGestureRule rule,
                       TargetApplication app) -> QCoro::Task<> {
            try {
                co_await runner.run(rule.action, app, rule.shortcut, rule.resource, rule.applicationBundleID,
                                    rule.hideOnRepeat.value_or(false));
                *outcome = "passed";
            } catch (const std::exception &error) {
                *outcome = VerificationEvidence::describe(error);
            }
        };
        body(outcome, runner, rule, app);
    };
    MouseGestureTap &gestures = run.makeGestures(std::move(outputs));
    gestures.setConfiguration(centreGesture());
    gestures.setEnabled(true);
    gestures.start();
    if (!gestures.isListening())
        throw ActionFailure("鼠标监听不可用");
    return outcome;
}

QCoro::Task<> ActionClosingCases::drawStroke(ActionCheckRun &run) {
    const auto frame = run.frame();
    const auto displays = run.desktop().displays().displays();
    if (displays.empty())
        throw ActionFailure("没有显示器，无法绘制鼠标轨迹");
    // Window frames count y from the bottom, mouse events from the top, so y is flipped against
    // the first display's top edge: with maxY 900 and a window centred at y 300, the stroke starts
    // at 600.
    const SystemValues::Point start{frame.midX(), displays.front().frame.maxY() - frame.midY()};
    // The whole stroke is built before the first post, so a failed creation throws while no button
    // is down.
    std::vector<SystemValues::Event> stroke;
    const auto add = [&](std::uint32_t type, double dx) {
        auto event = run.desktop().events().createMouseEvent(nullptr, type, {start.x - dx, start.y},
                                                             SystemValues::MouseButton::Right);
        if (!event)
            throw ActionFailure("无法创建鼠标轨迹事件");
        event->flags = ActionCheckRun::triggerFlags;
        stroke.push_back(*event);
    };
    add(SystemValues::EventType::RightMouseDown, 0);
    // k runs from 1 to 11, giving drags at 8 to 88 points; the release is the twelfth step, at 96.
    // With the press that makes 13 events.
    for (int k = 1; k < strokeSteps; ++k)
        add(SystemValues::EventType::RightMouseDragged, strokeStep * k);
    add(SystemValues::EventType::RightMouseUp, strokeStep * strokeSteps);
    // The stroke is aimed at the fixture: drawn over another application it would act there.
    const auto front = run.desktop().workspace().frontmostApplication();
    if (!front || front->processIdentifier() != run.fixture()->pid)
        throw ActionFailure(ActionCheckRun::foreignFrontFailure);
    for (const auto &event : stroke) {
        run.desktop().events().post(SystemValues::TapPoint::HID, event);
        co_await VerificationHarness::pause(afterEachEvent);
    }
    co_await VerificationHarness::pause(afterStroke);
}

void ActionClosingCases::requireNoLeak(ActionCheckRun &run) {
    const auto state = run.files().state();
    const auto received = state.find("receivedTriggerKeys");
    // A missing or non-integer count fails like a non-zero one: silence is no proof that nothing
    // leaked.
    if (received == state.end() || !received->is_number_integer() || received->get<std::int64_t>() != 0)
        throw ActionFailure("动作触发按键泄漏给前台应用");
}

} // namespace Tavrin
