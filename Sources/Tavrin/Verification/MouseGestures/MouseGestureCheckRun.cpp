/*
 * Steers the input fixture through a command file and a state file, posts synthetic keys and
 * strokes at it, and counts the rules the check's own tap hands back. The expected order is to
 * launch the fixture, start the tap, reset and draw for the cases, then finish. Resets and strokes
 * have a static form that runs on a background thread without touching the run, and a member form
 * that awaits it from the main thread, which stays free to serve the tap.
 */
#include "Tavrin/Verification/MouseGestures/MouseGestureCheckRun.h"

#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/OutputFolder.h"
#include "Base/Uuid.h"
#include "SystemValues/EventConstants.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Verification/MouseGestures/BackgroundStep.h"
#include "Tavrin/Verification/MouseGestures/SyntheticStroke.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <QCoreApplication>
#include <QPointer>

#include <filesystem>

namespace Tavrin {

namespace {

using Sorvik::MouseGestureRule;

constexpr int readinessAttempts = 50;
constexpr double readinessPause = 0.1;
// 100 polls 0.05 s apart make the 5 seconds of `unconfirmed`; the menu and effect waits below use
// the same budget.
constexpr int resetPolls = 100;
constexpr double resetPause = 0.05;
constexpr int menuReads = 100;
constexpr double menuPause = 0.05;
constexpr int effectReads = 100;
constexpr double effectPause = 0.05;
constexpr double afterPress = 0.04;
// With 10 steps a segment takes at least 80 ms, so the four segments of a W take at least 320 ms.
constexpr double afterDragStep = 0.008;
constexpr int dragSteps = 10;
constexpr double afterEscape = 0.05;
constexpr double afterRelease = 0.15;
// The caret position after a reset; the cases expect 4 after one move left, so the two change
// together.
constexpr std::int64_t resetSelection = 5;

MouseGestureRule makeBaseRule() {
    MouseGestureRule rule("向左移动光标", Sorvik::MousePattern::left, Domvel::Action::shortcut);
    rule.enabled = true;
    rule.shortcut = LunketCore::Shortcut(SystemValues::KeyCode::LeftArrow, 0, "←");
    return rule;
}

// The key holds the value with its type: an integer read back unsigned still counts as an integer.
bool holds(const nlohmann::json &state, const char *key, const nlohmann::json &expected) {
    const auto value = state.find(key);
    if (value == state.end())
        return false;
    // The library compares numbers across types, so 5.0 would equal 5; the type check is what
    // rejects it.
    const bool sameType =
        expected.is_number_integer() ? value->is_number_integer() : value->type() == expected.type();
    return sameType && *value == expected;
}

bool isReset(const nlohmann::json &state, const std::string &nonce) {
    // The nonce ties the state to this very command: without it, a state from before the command
    // could already show selection 5 and pass.
    return holds(state, "commandNonce", nonce) && holds(state, "selection", resetSelection) &&
           holds(state, "visible", true) && holds(state, "minimized", false);
}

// Posted input could land in another application, so this is asked again before each mouse event
// and each key press. Having no front application counts as a foreign one.
void requireFront(Platform::Desktop &desktop, pid_t pid) {
    const auto front = desktop.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != pid)
        throw MouseGestureCheckRun::failure(MouseGestureCheckRun::foreignFront);
}

} // namespace

MouseGestureCheckRun::MouseGestureCheckRun(Platform::Desktop &desktop, std::filesystem::path folder)
    : desktop_(desktop), folder_(std::move(folder)), overlay_(std::make_shared<MouseGestureOverlay>()),
      runner_(std::make_shared<ActionRunner>(desktop)), baseRule_(makeBaseRule()) {
    // Created in the body, not in the initialiser list: `tap_` is declared before `overlay_`, and
    // `tapOutputs` takes its weak reference from an overlay that must already exist.
    tap_ = MouseGestureTap::create(desktop, tapOutputs());
}

// The tap is the run's alone and stops with it, so its outputs may hold the run.
MouseGestureCheckRun::~MouseGestureCheckRun() {
    tap_->stop();
}

Base::Error MouseGestureCheckRun::failure(const std::string &text) {
    return Base::Error(errorDomain, 1, text);
}

std::string MouseGestureCheckRun::fixtureIdentifier() {
    return std::string(BuildIdentifiers::inputFixture);
}

LunketCore::AppScope MouseGestureCheckRun::fixtureScope() {
    return {fixtureIdentifier(), scopeName, ""};
}

// ---- the fixture ----

QCoro::Task<> MouseGestureCheckRun::launchFixture(const std::filesystem::path &executable) {
    std::error_code ignored;
    std::filesystem::remove(folder_ / stateFile, ignored);
    const std::filesystem::path resolved = desktop_.systemPaths().resolve(executable.string());
    // The fixture, another process, gets the folder by the name it was given.
    const std::vector<std::string> arguments{Base::OutputFolder::givenText(folder_.string())};
    co_await fixture_.launch(resolved, arguments);
    // Set before the wait, because the readiness test compares the front process with it; the
    // strokes and key presses do so later.
    fixturePid_ = fixture_.pid();
    const auto ready = [&] {
        if (!std::filesystem::exists(folder_ / stateFile))
            return false;
        const auto front = desktop_.workspace().frontmostApplication();
        return front && front->processIdentifier() == fixturePid_;
    };
    for (int attempt = 0; attempt < readinessAttempts && !ready(); ++attempt) {
        // A fixture that has already exited fails at once instead of using up the wait.
        if (!fixture_.isRunning())
            throw failure("鼠标测试窗口启动失败");
        co_await VerificationHarness::pause(readinessPause);
    }
    if (!std::filesystem::exists(folder_ / stateFile))
        throw failure("鼠标测试窗口未在 5 秒内就绪");
}

std::string MouseGestureCheckRun::command(const std::filesystem::path &folder, nlohmann::json payload) {
    const std::string nonce = Base::Uuid::random().string();
    payload["nonce"] = nonce;
    // Written atomically so the fixture never reads half a command. There is one file, so a new
    // command replaces one not yet read.
    Base::Files::writeAtomically(folder / commandFile, payload.dump());
    return nonce;
}

std::string MouseGestureCheckRun::command(nlohmann::json payload) const {
    return command(folder_, std::move(payload));
}

nlohmann::json MouseGestureCheckRun::state(const std::filesystem::path &folder) {
    auto state = Base::Json::parse(Base::Files::readOwn(folder / stateFile));
    if (!state.is_object())
        throw failure("鼠标测试窗口的状态文件不是 JSON 对象");
    return state;
}

nlohmann::json MouseGestureCheckRun::state() const {
    return state(folder_);
}

void MouseGestureCheckRun::prepare(const std::stop_token &stop, const std::filesystem::path &folder) {
    const std::string nonce = command(folder, {{"selection", resetSelection}});
    // Each round reads before it sleeps, so a fixture that has already answered costs no pause.
    // The command is written once and not repeated.
    for (int poll = 0; poll < resetPolls; ++poll) {
        if (isReset(state(folder), nonce))
            return;
        BackgroundStep::sleep(stop, resetPause);
    }
    throw failure(unconfirmed);
}

QCoro::Task<> MouseGestureCheckRun::prepare() {
    // The folder is copied into the work, so the thread touches no member of the run.
    const BackgroundStep::Work reset = [folder = folder_](std::stop_token stop) { prepare(stop, folder); };
    co_await BackgroundStep::run(reset);
}

QCoro::Task<> MouseGestureCheckRun::awaitMenu() {
    for (int read = 0; read < menuReads; ++read) {
        if (holds(state(), "menuRequests", 1))
            co_return;
        co_await VerificationHarness::pause(menuPause);
    }
    throw failure(unconfirmed);
}

QCoro::Task<nlohmann::json> MouseGestureCheckRun::awaitEffect(const Effect &effect) {
    nlohmann::json state = this->state();
    // One read above and up to 100 here: the last of them is returned without being tested, so
    // callers apply the effect once more to tell success from a timeout.
    for (int read = 0; read < effectReads && !effect(state); ++read) {
        co_await VerificationHarness::pause(effectPause);
        state = this->state();
    }
    co_return state;
}

// ---- input ----

void MouseGestureCheckRun::key(Platform::Desktop &desktop, std::uint16_t code, pid_t pid) {
    requireFront(desktop, pid);
    auto &events = desktop.events();
    auto down = events.createKeyboardEvent(nullptr, code, true);
    auto up = events.createKeyboardEvent(nullptr, code, false);
    // Both events exist before either is posted, so a failure to create the release cannot leave
    // the key down.
    if (!down || !up)
        throw failure("无法创建测试按键事件");
    events.post(SystemValues::TapPoint::HID, *down);
    events.post(SystemValues::TapPoint::HID, *up);
}

void MouseGestureCheckRun::key(std::uint16_t code) {
    key(desktop_, code, fixturePid_);
}

void MouseGestureCheckRun::draw(const std::stop_token &stop, Platform::Desktop &desktop,
                                const std::filesystem::path &folder, pid_t pid,
                                const std::vector<Offset> &offsets, std::uint32_t button, std::uint64_t flags,
                                bool cancel) {
    // Read once: the whole stroke is relative to this origin, even if the fixture publishes
    // another meanwhile. `offsets` must hold at least one point, as the press and the release take
    // its first and last.
    const auto origin = state(folder);
    const auto x = origin.find("x");
    const auto y = origin.find("y");
    if (x == origin.end() || y == origin.end() || !x->is_number() || !y->is_number())
        throw failure("鼠标测试窗口的状态没有轨迹起点坐标");
    const auto at = [&](double dx, double dy) {
        return SystemValues::Point{x->get<double>() + dx, y->get<double>() + dy};
    };
    const char *unmade = "无法创建测试鼠标事件";
    SyntheticStroke stroke(desktop.events(), button, flags);
    requireFront(desktop, pid);
    if (!stroke.press(at(offsets.front().x, offsets.front().y)))
        throw failure(unmade);
    BackgroundStep::sleep(stop, afterPress);
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        const Offset a = offsets[i - 1];
        const Offset b = offsets[i];
        // Starts at 1 because the pointer is already at a, and ends at t = 1, exactly on the
        // corner: from (0, 0) to (-120, 0) the drags land at -12, -24 and so on to -120.
        for (int k = 1; k <= dragSteps; ++k) {
            const double t = double(k) / dragSteps;
            requireFront(desktop, pid);
            if (!stroke.drag(at(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)))
                throw failure(unmade);
            BackgroundStep::sleep(stop, afterDragStep);
        }
    }
    // Escape goes out with the button still down, since a gesture can only be cancelled before its
    // release.
    if (cancel) {
        key(desktop, SystemValues::KeyCode::Escape, pid);
        BackgroundStep::sleep(stop, afterEscape);
    }
    requireFront(desktop, pid);
    if (!stroke.release(at(offsets.back().x, offsets.back().y)))
        throw failure(unmade);
    // Leaves the tap time to hand over its rule before the caller reads the count.
    BackgroundStep::sleep(stop, afterRelease);
}

QCoro::Task<> MouseGestureCheckRun::draw(const std::vector<Offset> &offsets, std::uint32_t button,
                                         std::uint64_t flags, bool cancel) {
    // Everything is copied for the thread except the desktop, which must outlive it.
    const BackgroundStep::Work stroke = [&desktop = desktop_, folder = folder_, pid = fixturePid_, offsets,
                                         button, flags, cancel](std::stop_token stop) {
        draw(stop, desktop, folder, pid, offsets, button, flags, cancel);
    };
    co_await BackgroundStep::run(stroke);
}

// ---- the tap ----

void MouseGestureCheckRun::startTap() {
    Sorvik::MouseGestureConfiguration configuration;
    configuration.enabled = true;
    configuration.rules = {baseRule_};
    tap_->setConfiguration(std::move(configuration));
    tap_->setEnabled(true);
    tap_->start();
    if (!tap_->isListening())
        throw failure("鼠标手势监听不可用，请检查辅助功能权限");
    // The trail's window is made now rather than at the first stroke, where making it would hold up
    // the main thread while the tap waits for its answers.
    overlay_->show({{0, 0}});
    overlay_->show({});
}

// The trail is drawn in the next turn of the main loop, and only its latest points: the tap's
// answer must not wait on a window, and a loaded machine must not queue a repaint per point.
MouseGestureTap::Outputs MouseGestureCheckRun::tapOutputs() {
    MouseGestureTap::Outputs outputs;
    // Weak, because a queued repaint may run after the run has released the overlay; it then draws
    // nothing.
    std::weak_ptr<MouseGestureOverlay> overlay = overlay_;
    auto pending = std::make_shared<std::optional<MouseGestureTap::Points>>();
    outputs.onTrace = [overlay, pending](const MouseGestureTap::Points &points) {
        // If three traces arrive before the loop turns, the first queues a repaint, the other two
        // only replace the points, and the one repaint shows the third.
        const bool waiting = pending->has_value();
        *pending = points;
        if (waiting)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [overlay, pending] {
                const auto trail = std::move(**pending);
                // Moving the value out leaves the optional engaged; without the reset each later
                // trace would find one waiting and no further repaint would be queued.
                pending->reset();
                if (const auto shown = overlay.lock())
                    shown->show(trail);
            },
            Qt::QueuedConnection);
    };
    outputs.onAction = [this](const MouseGestureRule &rule, const TargetApplication &application) {
        onAction(rule, application);
    };
    return outputs;
}

// The count rises at once; the action runs as a task of its own once the tap callback returned.
void MouseGestureCheckRun::onAction(const MouseGestureRule &rule, const TargetApplication &application) {
    // Counts the rule handed over, not its success: an action that then fails is still counted and
    // leaves its text in `lastError_`.
    ++*actions_;
    // Captures nothing and takes its values as parameters: a coroutine copies its parameters into
    // its own frame, while captures would go with the closure, which is destroyed after the queued
    // call although the action may still be suspended.
    auto body = [](std::shared_ptr<ActionRunner> runner,
                   std::shared_ptr<std::optional<std::string>> lastError, MouseGestureRule rule,
                   TargetApplication application) -> QCoro::Task<> {
        try {
            co_await runner->run(rule.action, application, rule.shortcut, rule.resource,
                                 rule.applicationBundleID, rule.hideOnRepeat.value_or(false));
        } catch (const Base::Cancellation &) {
        } catch (const std::exception &error) {
            *lastError = VerificationEvidence::describe(error);
        }
    };
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [body, runner = runner_, lastError = lastError_, rule, application] {
            body(runner, lastError, rule, application);
        },
        Qt::QueuedConnection);
}

Sorvik::MouseGestureConfiguration
MouseGestureCheckRun::configurationWith(std::vector<MouseGestureRule> rules) const {
    // Starts from what the tap holds, so the enabled state and the application scopes carry over.
    auto configuration = tap_->configuration();
    configuration.rules = std::move(rules);
    return configuration;
}

void MouseGestureCheckRun::assignRules(std::vector<MouseGestureRule> rules) {
    tap_->setConfiguration(configurationWith(std::move(rules)));
}

// ---- results ----

void MouseGestureCheckRun::pass(const std::string &caseName) {
    results_.push_back({{"case", caseName}, {"status", "passed"}});
}

QCoro::Task<> MouseGestureCheckRun::finish(const std::optional<std::string> &failure) {
    // Stopped first, so no gesture runs an action while the fixture is being ended.
    tap_->stop();
    co_await fixture_.end();
    // The passed cases stay ahead of the failure, and the file is written with or without one.
    if (failure)
        results_.push_back({{"case", "runtime"}, {"status", "failed"}, {"error", *failure}});
    VerificationEvidence::writeResult(folder_, "results.json", results_);
}

} // namespace Tavrin
