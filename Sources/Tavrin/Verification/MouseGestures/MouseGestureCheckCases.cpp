/*
 * Drives the mouse-gesture tap with synthetic strokes and judges them by the run's action count,
 * the fixture's published state or both. A case puts its rules in force where it needs others,
 * draws, waits, and throws through `require` when the outcome differs, which ends the sequence.
 * The cases share one run, so its count and rules carry over and the order matters: the first case
 * expects a count of exactly 1, and later ones build on the base rule restored after the recorded
 * stroke.
 */
#include "Tavrin/Verification/MouseGestures/MouseGestureCheckCases.h"

#include "Sorvik/MousePattern.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Tavrin {

namespace {

using Offset = MouseGestureCheckRun::Offset;
using Sorvik::MouseGestureButton;
using Sorvik::MouseGestureRule;

constexpr const char *misfired = " 误执行动作";
constexpr const char *cursorMoved = "abcdefghij";
constexpr double patternScale = 80;

// The strokes, as offsets from the origin the fixture publishes (y down).
using Path = std::vector<Offset>;
const Path firstLeftward{{0, 0}, {-120, 0}};
const Path largerW{{0, 0}, {39, 140}, {77, 39}, {115, 140}, {155, 0}};
const Path shortClickPath{{0, 0}, {3, 2}};
// A single point gives `draw` no segment to drag along, so this is a press and a release at the
// origin.
const Path clickInPlace{{0, 0}};
const Path unknownPath{{0, 0}, {100, 0}, {100, 70}, {0, 70}};
const Path cancelledLeftward{{0, 0}, {-100, 0}};
const Path leftward{{0, 0}, {-110, 0}};
const Path downThenRight{{0, 0}, {0, 80}, {80, 80}};

// A missing key or a value of another type gives nullopt, which equals no integer, so a comparison
// with it fails instead of throwing.
std::optional<std::int64_t> integerAt(const nlohmann::json &state, const char *key) {
    const auto value = state.find(key);
    if (value == state.end() || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

// As with `integerAt`, nullopt equals neither true nor false: a state without "visible" does not
// pass for a closed window.
std::optional<bool> booleanAt(const nlohmann::json &state, const char *key) {
    const auto value = state.find(key);
    if (value == state.end() || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// Key downs of Left Arrow among the events; a list that is not of objects with integer values is
// read as empty.
std::size_t leftArrowDowns(const nlohmann::json &state) {
    const auto events = state.find("events");
    if (events == state.end() || !events->is_array())
        return 0;
    for (const auto &event : *events) {
        if (!event.is_object())
            return 0;
        for (const auto &[key, value] : event.items())
            if (!value.is_number_integer())
                return 0;
    }
    return std::size_t(std::count_if(events->begin(), events->end(), [](const nlohmann::json &event) {
        return integerAt(event, "key") == SystemValues::KeyCode::LeftArrow &&
               integerAt(event, "type") == SystemValues::EventType::KeyDown;
    }));
}

// One more action ran and moved the caret from 5 to 4.
MouseGestureCheckRun::Effect movedOnce(MouseGestureCheckRun &run, int countBefore) {
    // The effect keeps a reference to the run and reads the count anew at each call. With a count
    // of 7 before the stroke it needs exactly 8, so a stroke that fires twice fails just like one
    // that never fires.
    return [&run, countBefore](const nlohmann::json &state) {
        return run.actionCount() == countBefore + 1 && integerAt(state, "selection") == 4;
    };
}

void require(bool condition, const std::string &failureText) {
    if (!condition)
        throw MouseGestureCheckRun::failure(failureText);
}

std::vector<Offset> scaled(const std::vector<Sorvik::MousePoint> &preview) {
    std::vector<Offset> offsets;
    for (const auto &point : preview)
        offsets.push_back({point.x * patternScale, point.y * patternScale});
    return offsets;
}

// After the reset, one stroke runs one more action, which moves the caret from 5 to 4.
QCoro::Task<> strokeMovesCaret(MouseGestureCheckRun &run, const Path &path, std::uint32_t button,
                               double pause, const std::string &failureText) {
    co_await run.prepare();
    const int before = run.actionCount();
    co_await run.draw(path, button, 0, false);
    co_await VerificationHarness::pause(pause);
    // Kept as a local because `awaitEffect` holds the effect by reference while suspended, and
    // because its result says nothing of success: the last state read also comes back on a
    // timeout, so the effect is tested again below.
    const auto moved = movedOnce(run, before);
    const auto state = co_await run.awaitEffect(moved);
    require(moved(state), failureText);
}

// Makes no reset and compares with an absolute count of 1, so it has to run before any other
// stroke has fired a rule on this run.
QCoro::Task<> firstStroke(MouseGestureCheckRun &run) {
    co_await run.draw(firstLeftward, SystemValues::MouseButton::Right, 0, false);
    co_await VerificationHarness::pause(0.25);
    const MouseGestureCheckRun::Effect arrowedOnce = [&run](const nlohmann::json &state) {
        return run.actionCount() == 1 && !run.lastActionError() && integerAt(state, "selection") == 4 &&
               state.value("text", nlohmann::json()) == cursorMoved && leftArrowDowns(state) == 1 &&
               integerAt(state, "menuRequests") == 0;
    };
    const auto state = co_await run.awaitEffect(arrowedOnce);
    require(arrowedOnce(state),
            "手势未正确执行一次左方向键：" + run.lastActionError().value_or("状态断言失败"));
    run.pass(MouseGestureCheckCases::firstCase);
    run.command({{"shot", true}});
    // The next reset replaces the same command file, so the fixture gets a moment to pick up this
    // one first.
    co_await VerificationHarness::pause(0.1);
}

QCoro::Task<> systemPaths(MouseGestureCheckRun &run) {
    for (const auto pattern : Sorvik::MousePattern::allCases()) {
        MouseGestureRule rule = run.baseRule();
        rule.pattern = pattern;
        // The tested pattern is the only rule in force, so a stroke recognised as another pattern
        // runs nothing and fails the case.
        run.assignRules({rule});
        const Path path = scaled(pattern.preview());
        const std::string title(pattern.title());
        const std::string failureText = title + " 未正确执行动作";
        co_await strokeMovesCaret(run, path, SystemValues::MouseButton::Right, 0.15, failureText);
        run.pass("system path " + title);
    }
}

// The rule the recording check saved, read back from its file by its identity: an older rule with a
// recorded stroke in the same file is never taken for it.
QCoro::Task<> recordedStroke(MouseGestureCheckRun &run, Base::Uuid recordedRule) {
    std::optional<MouseGestureRule> recorded;
    {
        const MouseGestureStore store(run.desktop(), run.folder());
        for (const auto &rule : store.configuration().rules)
            if (rule.id == recordedRule && rule.recordedStroke)
                recorded = rule;
    }
    require(recorded.has_value(), "重新加载的配置中没有刚录制的手势规则");
    run.assignRules({*recorded});
    // The saved rule runs its own action here, so the case passes only if that action moves the
    // caret one place left.
    co_await strokeMovesCaret(run, largerW, SystemValues::MouseButton::Right, 0.2,
                              "保存重载的 W 手势未移动真实光标");
    run.pass("record W in canvas, save, reload and replay scaled stroke moves actual cursor");
    // Puts the base rule back, since the short click, unknown path and Escape cases that follow
    // assign no rules of their own.
    run.assignRules({run.baseRule()});
}

// A click in place that must reach the fixture: its context menu opens, Escape closes it.
QCoro::Task<> clickReachesFixture(MouseGestureCheckRun &run, const Path &offsets, int expectedCount,
                                  const std::string &caseName, const std::string &noMenu) {
    // Both callers reset the fixture just before. Escape is sent only once `awaitMenu` has seen
    // the request, because the menu has to be open to be closed.
    co_await run.draw(offsets, SystemValues::MouseButton::Right, 0, false);
    co_await run.awaitMenu();
    run.key(SystemValues::KeyCode::Escape);
    co_await VerificationHarness::pause(0.15);
    const auto state = run.state();
    require(integerAt(state, "menuRequests") == 1, noMenu);
    require(run.actionCount() == expectedCount, caseName + misfired);
    run.pass(caseName);
}

QCoro::Task<> nothingRuns(MouseGestureCheckRun &run) {
    const std::string shortClick = "short right click opens native context menu";
    co_await run.prepare();
    co_await clickReachesFixture(run, shortClickPath, run.actionCount(), shortClick,
                                 "普通右击未打开原生菜单");

    const std::string unknown = "unknown path does not execute";
    co_await run.prepare();
    const int expectedCount = run.actionCount(); // taken once, held through the middle button
    co_await run.draw(unknownPath, SystemValues::MouseButton::Right, 0, false);
    // `draw` returns only after its pause following the release, which is the time a wrongly
    // matched rule has to raise the count.
    require(run.actionCount() == expectedCount, unknown + misfired);
    run.pass(unknown);

    const std::string escape = "Escape cancels gesture";
    co_await run.prepare();
    // This path runs leftward like those that fire the base rule; what must stop it is the Escape
    // sent while the button is still down.
    co_await run.draw(cancelledLeftward, SystemValues::MouseButton::Right, 0, true);
    require(run.actionCount() == expectedCount, escape + misfired);
    run.pass(escape);

    MouseGestureRule override = run.baseRule();
    override.id = Base::Uuid::random();
    override.bundleID = MouseGestureCheckRun::fixtureIdentifier();
    override.enabled = false;
    auto configuration = run.configurationWith({run.baseRule(), override});
    configuration.apps = {MouseGestureCheckRun::fixtureScope()};
    require(!configuration.hasRules(MouseGestureCheckRun::fixtureIdentifier(), MouseGestureButton::right, 0),
            "禁用的应用专属规则未屏蔽全局规则");
    // Set directly rather than through `assignRules`, which would replace the rules alone and lose
    // the application scope added here. Later `assignRules` calls keep that scope.
    run.tap().setConfiguration(std::move(configuration));
    co_await run.prepare();
    co_await clickReachesFixture(run, clickInPlace, expectedCount,
                                 "disabled app override passes through native click", "屏蔽后未恢复普通右击");

    MouseGestureRule middle = run.baseRule();
    middle.button = MouseGestureButton::middle;
    run.assignRules({middle});
    // Nothing ran since B was taken, so the count before this stroke is B.
    co_await strokeMovesCaret(run, leftward, SystemValues::MouseButton::Center, 0.2, "中键手势没有移动光标");
    run.pass("middle button gesture executes real action");

    middle.modifiers = SystemValues::EventFlag::Shift;
    run.assignRules({middle});
    co_await run.prepare();
    co_await run.draw(leftward, SystemValues::MouseButton::Center, SystemValues::EventFlag::Shift, false);
    co_await VerificationHarness::pause(0.2);
    // Judged on the count alone: the state only paces the wait.
    const MouseGestureCheckRun::Effect ranAgain = [&run, expectedCount](const nlohmann::json &) {
        // One run from the plain middle stroke and one from this: with B at 12 the count must
        // reach 14.
        return run.actionCount() == expectedCount + 2;
    };
    co_await run.awaitEffect(ranAgain);
    require(run.actionCount() == expectedCount + 2, "修饰键手势未触发");
    run.pass("Shift plus middle gesture");

    const std::string paused = "paused module passes original button";
    // The Shift rule stays in force and the same stroke is drawn, so only the pause can keep the
    // count still.
    run.tap().setEnabled(false);
    const int whilePaused = run.actionCount();
    co_await run.prepare();
    co_await run.draw(leftward, SystemValues::MouseButton::Center, SystemValues::EventFlag::Shift, false);
    require(run.actionCount() == whilePaused, paused + misfired);
    run.pass(paused);
}

QCoro::Task<> windowEffects(MouseGestureCheckRun &run) {
    // The paused-module case left the tap off.
    run.tap().setEnabled(true);
    MouseGestureRule minimize = run.baseRule();
    minimize.action = Domvel::Action::minimize;
    run.assignRules({minimize});
    co_await run.prepare();
    co_await run.draw(leftward, SystemValues::MouseButton::Right, 0, false);
    co_await VerificationHarness::pause(1);
    // `lastActionError` is not cleared between cases, so this also requires that no earlier action
    // of the run failed.
    const MouseGestureCheckRun::Effect minimised = [&run](const nlohmann::json &state) {
        return booleanAt(state, "minimized") == true && !run.lastActionError();
    };
    const auto minimisedState = co_await run.awaitEffect(minimised);
    require(minimised(minimisedState), "窗口最小化未生效：" + run.lastActionError().value_or("状态未更新") +
                                           "；动作次数 " + std::to_string(run.actionCount()));
    run.pass("gesture minimizes actual fixture window");

    MouseGestureRule close = run.baseRule();
    close.pattern = Sorvik::MousePattern::l;
    close.action = Domvel::Action::closeTab;
    run.assignRules({close});
    // The reset is confirmed only with the window visible and no longer minimized, so this also
    // waits until the effect of the case before is undone.
    co_await run.prepare();
    co_await VerificationHarness::pause(0.8);
    co_await run.draw(downThenRight, SystemValues::MouseButton::Right, 0, false);
    co_await VerificationHarness::pause(0.3);
    const MouseGestureCheckRun::Effect closed = [](const nlohmann::json &state) {
        return integerAt(state, "closeRequests") == 1 && booleanAt(state, "visible") == false;
    };
    const auto closedState = co_await run.awaitEffect(closed);
    require(closed(closedState), "L 形手势未通过 Cmd+W 关闭真实窗口");
    run.pass("L gesture sends Cmd W and closes actual window");
}

} // namespace

// A failure thrown in one group leaves through its `co_await`, so the groups after it do not
// start. The window effects come last because they close the window the other groups draw on.
QCoro::Task<> MouseGestureCheckCases::run(MouseGestureCheckRun &run, Base::Uuid recordedRule) {
    co_await firstStroke(run);
    co_await systemPaths(run);
    co_await recordedStroke(run, recordedRule);
    co_await nothingRuns(run);
    co_await windowEffects(run);
}

} // namespace Tavrin
