/*
 * Runs the keyboard tap, the mouse tap and the Caps Lock remapper against a separate fixture
 * process and judges the taps by what that process reports. `start` obtains the output folder;
 * `perform` then does the setup, the cases and one of two endings, both of which write the
 * results, stop the taps and end the fixture before the process ends. The two processes talk
 * through files in the folder: a command carrying a nonce goes out, and the fixture's state is
 * polled until it shows that nonce or has settled. The first case to fail throws, and the later
 * ones are skipped.
 */
#include "Tavrin/Verification/Input/InputRuntimeVerification.h"

#include "Base/Clock.h"
#include "Base/Files.h"
#include "Base/Json.h"
#include "Base/Uuid.h"
#include "LunketCore/DirectionLayer.h"
#include "LunketCore/HIDMappingOutput.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <algorithm>

namespace Tavrin {

namespace {

namespace Output = LunketCore::HIDMappingOutput;
using Mapping = CapsRemapper::Mapping;

// The caret offset each key case starts from. The expected results follow from it: 8 and 10 are
// one character to either side, 3 and 15 are six characters up and down.
constexpr std::int64_t startSelection = 9;
// Away from zero, so the content can move both ways; `opposite` measures displacement from this
// start.
constexpr double scrollStart = 800;
constexpr double scrollXStart = 300;
constexpr double fixtureStartPause = 1.0;
constexpr double commandPause = 0.2;
constexpr double keyPause = 0.2;
// A busy machine can hold the fixture past a pause: what a read waits for is then polled for, up to
// this bound, and the case judges what the fixture shows by then.
constexpr double answerBound = 5.0;
constexpr double pollPause = 0.05;
constexpr std::uint64_t shiftControl = SystemValues::EventFlag::Shift | SystemValues::EventFlag::Control;
constexpr std::int32_t wheelLines = 3;
constexpr std::int32_t continuousPixels = 30;
// Where a wheel event lands in the fixture's window: over its scroll area.
constexpr double wheelOffset = 250;
const Platform::ToolLimits mappingToolLimits = CapsRemapper::toolLimits;

constexpr const char *focusLost = "前台应用已变化，停止发送测试输入";

bool isRemap(const Output::Entry &entry) {
    return entry.at(std::string(Output::source)) == CapsRemapper::capsLock &&
           entry.at(std::string(Output::destination)) == CapsRemapper::leftControl;
}

// Looks at the source alone, so an entry that sends Caps Lock to some other key counts too, unlike
// in `isRemap`.
bool hasCapsSource(const Output::Entry &entry) {
    const auto source = entry.find(std::string(Output::source));
    return source != entry.end() && source->second == CapsRemapper::capsLock;
}

bool holdsRemap(const Mapping &mapping) {
    return std::any_of(mapping.begin(), mapping.end(), isRemap);
}

// An event without a type reads as -1 and so matches none of the types asked for here.
std::vector<nlohmann::json> ofType(const nlohmann::json &state, std::int64_t type) {
    std::vector<nlohmann::json> out;
    for (const auto &event : InputRuntimeVerification::events(state))
        if (event.value("type", std::int64_t(-1)) == type)
            out.push_back(event);
    return out;
}

double number(const nlohmann::json &state, const char *key) {
    const auto value = state.find(key);
    if (value == state.end() || !value->is_number())
        throw InputRuntimeVerification::failure(std::string("验证窗口状态缺少数值 ") + key);
    return value->get<double>();
}

// True when the two values lie on different sides of the origin: 740 and 860 around 800 give -60 *
// 60, below zero. A value still at the origin gives zero, so a scroll that did not move never
// passes as reversed.
bool opposite(double a, double b, double origin) {
    return (a - origin) * (b - origin) < 0;
}

std::string pair(double a, double b) {
    return VerificationEvidence::decimal(a) + ", " + VerificationEvidence::decimal(b);
}

} // namespace

InputRuntimeVerification::Options InputRuntimeVerification::standardOptions() {
    return {LunketCore::DirectionLayer::rules()};
}

void InputRuntimeVerification::run(Platform::Desktop &desktop) {
    run(desktop, standardOptions());
}

void InputRuntimeVerification::run(Platform::Desktop &desktop, Options options) {
    // The returned task is dropped: QCoro starts it at once and it runs on by itself. The options
    // go into a shared pointer so that they outlive this call.
    start(desktop, std::make_shared<Options>(std::move(options)));
}

QCoro::Task<> InputRuntimeVerification::start(Platform::Desktop &desktop, std::shared_ptr<Options> options) {
    // A folder that could not be made, or was refused, is never written into, not even by the
    // failure path, and no journal in it is replayed.
    std::optional<Base::OutputFolder> folder;
    try {
        folder = co_await VerificationEnvironment::outputFolderOrDefault(desktop, defaultFolderName);
    } catch (const std::exception &error) {
        // The code below reads `*folder` unchecked, so it depends on this call not returning.
        VerificationEnding::fail("RUNTIME VERIFY FAILED: " + VerificationEvidence::describe(error));
    }
    std::shared_ptr<InputRuntimeVerification> self(
        new InputRuntimeVerification(desktop, std::move(*options), *folder));
    co_await perform(self);
}

Base::Error InputRuntimeVerification::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

// One event that is not an object, or that holds a non-integer value, empties the whole list:
// {"type": 10, "y": 1.5} next to good events yields none. The callers can therefore read fields as
// integers without testing them, and a malformed record shows up as missing input.
std::vector<nlohmann::json> InputRuntimeVerification::events(const nlohmann::json &state) {
    const auto list = state.find("events");
    if (list == state.end() || !list->is_array())
        return {};
    std::vector<nlohmann::json> out;
    for (const auto &event : *list) {
        if (!event.is_object())
            return {};
        for (const auto &[key, value] : event.items())
            if (!value.is_number_integer())
                return {};
        out.push_back(event);
    }
    return out;
}

// `caps_` is built from `folder_`, so `folder_` must stay declared ahead of it in the class.
InputRuntimeVerification::InputRuntimeVerification(Platform::Desktop &desktop, Options options,
                                                   const Base::OutputFolder &folder)
    : desktop_(desktop), options_(std::move(options)), folder_(folder.path()), given_(folder.given()),
      keyboard_(KeyboardTap::create(desktop)), mouse_(MouseTap::create(desktop)), caps_(desktop, folder_) {}

// Takes the shared pointer by value: the coroutine's copy keeps the object and its taps alive
// across every suspension.
QCoro::Task<> InputRuntimeVerification::perform(std::shared_ptr<InputRuntimeVerification> self) {
    // A catch handler cannot contain co_await, so the text is carried out of it and the failure
    // ending runs afterwards.
    std::optional<std::string> failed;
    try {
        co_await self->setUp();
        co_await self->runCases();
    } catch (const std::exception &error) {
        failed = VerificationEvidence::describe(error);
    }
    if (failed)
        co_await self->failAndEnd(*failed);
    VerificationEvidence::writeResult(self->folder_, resultsName, self->results_);
    const auto line = "RUNTIME VERIFY PASS: " + std::to_string(self->results_.size()) + " cases; " +
                      Base::OutputFolder::shownText((self->folder_ / resultsName).string());
    self->stopTaps();
    co_await self->fixture_.end();
    VerificationEnding::succeed(line);
}

QCoro::Task<> InputRuntimeVerification::setUp() {
    // Comes first, so a process without the permission fails before the key mapping is touched or
    // the fixture launched.
    if (!desktop_.trust().isProcessTrusted())
        throw failure("运行验证的进程没有辅助功能权限");
    // A run that was killed left the remap in place: the user's entries go back before anything
    // reads the mapping as theirs. A journal that is not ours is refused and left alone.
    co_await caps_.recover();
    const auto executable = VerificationEnvironment::environmentPath("TAVRIN_FIXTURE");
    if (!executable)
        throw failure("缺少 TAVRIN_FIXTURE");
    // The fixture's one argument is the folder as it was given, while this process reads and
    // writes through `folder_`.
    const std::vector<std::string> arguments{given_.string()};
    co_await fixture_.launch(desktop_.systemPaths().resolve(executable->string()), arguments);
    co_await VerificationHarness::pause(fixtureStartPause);
}

QCoro::Task<> InputRuntimeVerification::runCases() {
    tapsStartIdle();
    co_await capsLockRoundTrip();
    // H, J, K and L must act as left, down, up and right. Each case resets the caret to 9 first,
    // so none depends on where the one before left it.
    co_await arrowCase(SystemValues::KeyCode::H, SystemValues::KeyCode::LeftArrow, 8);
    co_await arrowCase(SystemValues::KeyCode::J, SystemValues::KeyCode::DownArrow, 15);
    co_await arrowCase(SystemValues::KeyCode::K, SystemValues::KeyCode::UpArrow, 3);
    co_await arrowCase(SystemValues::KeyCode::L, SystemValues::KeyCode::RightArrow, 10);
    co_await shiftSelection();
    // Leaves the keyboard rules disabled, so a case that needs the arrows has to run before it;
    // the wheel cases do not.
    co_await keyboardPausePassthrough();
    co_await wheelCases();
}

// The results go to disk before the clean-up, so the cases passed so far and the error are kept
// even if a later step stalls. Recovery is tried here because the failure may have come while the
// Caps Lock remap was in force.
QCoro::Task<> InputRuntimeVerification::failAndEnd(const std::string &text) {
    results_.push_back({{"status", "failed"}, {"error", text}});
    VerificationEvidence::writeResult(folder_, resultsName, results_);
    try {
        co_await caps_.recover();
    } catch (const std::exception &) {
        // The failure already has its text; a journal that cannot be replayed stays for later.
    }
    stopTaps();
    co_await fixture_.end();
    VerificationEnding::fail("RUNTIME VERIFY FAILED: " + text);
}

void InputRuntimeVerification::stopTaps() {
    keyboard_->stop();
    mouse_->stop();
}

// `case` and `status` are set last and overwrite fields of the same name.
void InputRuntimeVerification::record(const std::string &name, nlohmann::json fields) {
    fields["case"] = name;
    fields["status"] = "passed";
    results_.push_back(std::move(fields));
}

// ---- the cases ----

void InputRuntimeVerification::applyKeyboardRules(bool enabled) {
    LunketCore::Configuration configuration;
    configuration.rules = options_.arrowRules;
    configuration.enabled = enabled;
    keyboard_->update(configuration);
}

void InputRuntimeVerification::tapsStartIdle() {
    // The rules are loaded before the tap starts, so it does not listen with an empty
    // configuration.
    applyKeyboardRules(true);
    keyboard_->start();
    mouse_->start();
    if (!keyboard_->isListening() || !mouse_->isListening())
        throw failure("事件监听未成功启动");
    // No wheel event has been posted by this process yet, so a running timer would mean the tap
    // starts it without work to do.
    if (mouse_->isSmoothing())
        throw failure("鼠标监听空闲时仍启动了平滑滚动定时器");
    record("mouse smoothing timer idle");
}

// Applies the remap, removes it behind the remapper's back, applies it again and restores the
// first mapping. Each step is judged by reading the system's mapping back, not by the call having
// returned.
QCoro::Task<> InputRuntimeVerification::capsLockRoundTrip() {
    const auto first = co_await caps_.read();
    co_await caps_.setEnabled(true);
    if (!holdsRemap(co_await caps_.read()))
        throw failure("Caps 系统回读失败");
    // Keeps the entries for other keys, because the write below replaces the whole list.
    Mapping removed;
    std::copy_if(first.begin(), first.end(), std::back_inserter(removed),
                 [](const auto &entry) { return !hasCapsSource(entry); });
    co_await writeMappings(removed);
    const auto cleared = co_await caps_.read();
    if (std::any_of(cleared.begin(), cleared.end(), hasCapsSource))
        throw failure("Caps 外部清除模拟失败");
    // The remapper was already enabled once, so this passes only if it writes the mapping again
    // rather than relying on what it did before.
    co_await caps_.setEnabled(true);
    if (!holdsRemap(co_await caps_.read()))
        throw failure("Caps 映射丢失后未自动恢复");
    co_await caps_.recover();
    // Compared with the complete first reading: an entry of the user's own for Caps Lock, dropped
    // by the simulated clearing, must be back as well.
    if (co_await caps_.read() != first)
        throw failure("Caps 原配置恢复失败");
    record("Caps Lock HID apply/readback/reapply/restore", {{"limit", "physical key not exercised"}});
}

QCoro::Task<> InputRuntimeVerification::arrowCase(std::uint16_t sent, std::uint16_t expected,
                                                  std::int64_t selection) {
    co_await prepare(startSelection, 0, 0);
    assertFocused();
    sendKey(sent, SystemValues::EventFlag::Control);
    co_await VerificationHarness::pause(keyPause);
    const auto state = co_await settledAfter(SystemValues::EventType::KeyDown);
    const auto downs = ofType(state, SystemValues::EventType::KeyDown);
    const auto read = state.find("selection");
    // Exactly one key-down is required: a second would mean the original key came through beside
    // the arrow. Control must be gone from its flags, and the caret must have moved too. For H
    // that is one left arrow without Control and selection 8. The checks on `read` also make it
    // valid to dereference when the case is recorded.
    const bool passed =
        downs.size() == 1 && downs.front().value("key", std::int64_t(-1)) == expected &&
        (downs.front().value("flags", std::int64_t(0)) & SystemValues::EventFlag::Control) == 0 &&
        read != state.end() && read->is_number_integer() && *read == selection;
    if (!passed)
        throw failure("Ctrl 方向键 " + std::to_string(sent) + " 未移动到预期位置：" + state.dump());
    record("Ctrl + key " + std::to_string(sent), {{"selection", *read}, {"received", downs}});
}

QCoro::Task<> InputRuntimeVerification::shiftSelection() {
    co_await prepare(startSelection, 0, 0);
    assertFocused();
    sendKey(SystemValues::KeyCode::L, shiftControl);
    co_await VerificationHarness::pause(keyPause);
    const auto state = co_await settledAfter(SystemValues::EventType::KeyDown);
    const auto length = state.find("length");
    // Shift has to survive the remapping: a right arrow with Shift extends the selection from 9 to
    // 10, a length of 1, while one without it would only move the caret.
    if (length == state.end() || !length->is_number_integer() || *length != 1)
        throw failure("Shift 选字失败");
    record("Ctrl Shift L selection");
}

QCoro::Task<> InputRuntimeVerification::keyboardPausePassthrough() {
    // The rules stay in the configuration and only `enabled` is off, so this tests the pause and
    // not an empty rule list.
    applyKeyboardRules(false);
    co_await prepare(startSelection, 0, 0);
    assertFocused();
    sendKey(SystemValues::KeyCode::L, SystemValues::EventFlag::Control);
    co_await VerificationHarness::pause(keyPause);
    const auto downs =
        ofType(co_await settledAfter(SystemValues::EventType::KeyDown), SystemValues::EventType::KeyDown);
    if (std::none_of(downs.begin(), downs.end(), [](const auto &event) {
            return event.value("key", std::int64_t(-1)) == SystemValues::KeyCode::L;
        }))
        throw failure("暂停后原按键未透传");
    record("keyboard pause passthrough");
}

// Like the judgements after it, returns the failure text, or nothing when the case holds.
std::optional<std::string> InputRuntimeVerification::wheelReverse(double direct, double reversed) {
    if (opposite(direct, reversed, scrollStart))
        return std::nullopt;
    return "滚动未反向：" + pair(direct, reversed);
}

std::optional<std::string> InputRuntimeVerification::smoothWheel(const nlohmann::json &state) {
    const auto scroll = state.value("scroll", nlohmann::json());
    // One posted wheel event must arrive as three or more: smoothing splits it into frames, and
    // fewer would look like the plain event passed on.
    if (ofType(state, SystemValues::EventType::ScrollWheel).size() < 3 ||
        (scroll.is_number() && scroll.get<double>() == scrollStart))
        return "平滑滚动未产生多帧实际移动";
    return std::nullopt;
}

std::optional<std::string> InputRuntimeVerification::smoothWheelReverse(const nlohmann::json &smoothScroll,
                                                                        double reversed) {
    // `smoothWheel` does not insist on a numeric scroll, so the value is still raw JSON here and a
    // missing number fails this case.
    if (smoothScroll.is_number() && opposite(reversed, smoothScroll.get<double>(), scrollStart))
        return std::nullopt;
    return "平滑滚动未反向";
}

std::optional<std::string> InputRuntimeVerification::horizontalReverse(double normal, double reversed) {
    if (opposite(normal, reversed, scrollXStart))
        return std::nullopt;
    return "水平滚动未反向：" + pair(normal, reversed);
}

std::optional<std::string> InputRuntimeVerification::mousePausePassthrough(const nlohmann::json &state,
                                                                           double direct) {
    const auto scroll = state.find("scroll");
    // Exact equality is meant: the same three lines from the same start must land where the plain
    // step did, although reversal and smoothing are switched on in the paused preferences.
    if (scroll != state.end() && scroll->is_number() && scroll->get<double>() == direct)
        return std::nullopt;
    return "暂停鼠标后未透传";
}

std::optional<std::string> InputRuntimeVerification::continuousPassthrough(const nlohmann::json &state) {
    const auto scrolls = ofType(state, SystemValues::EventType::ScrollWheel);
    // A continuous event must arrive once with its 30 pixels unchanged, even with both reversals
    // and smoothing on; -30 or several smaller events would show that it was treated as a wheel.
    if (scrolls.size() == 1 && scrolls.front().value("y", std::int64_t(0)) == continuousPixels)
        return std::nullopt;
    return "连续滚动被改写：" + nlohmann::json(scrolls).dump();
}

QCoro::Task<> InputRuntimeVerification::wheelCases() {
    const auto require = [](const std::optional<std::string> &failed) {
        if (failed)
            throw failure(*failed);
    };
    // The values of a step, in order: mouse handling on, reverse vertical, reverse horizontal,
    // smooth, starting scroll, starting scrollX, horizontal wheel, continuous event, seconds to
    // wait. This plain result is the reference for the reversal below and for the pause case near
    // the end.
    const double direct =
        number(co_await wheelStep({true, false, false, false, scrollStart, 0, false, false, 0.25}), "scroll");
    const double reversed =
        number(co_await wheelStep({true, true, false, false, scrollStart, 0, false, false, 0.25}), "scroll");
    require(wheelReverse(direct, reversed));
    record("wheel reverse", {{"direct", direct}, {"reversed", reversed}});

    const auto smooth = co_await wheelStep({true, false, false, true, scrollStart, 0, false, false, 0.6});
    require(smoothWheel(smooth));
    // Needed although `settledAfter` waits for the timer to stop, because at its bound that wait
    // returns the state even with the timer still running.
    if (mouse_->isSmoothing())
        throw failure("平滑滚动完成后定时器没有停止");
    const auto smoothScroll = smooth.value("scroll", nlohmann::json());
    record("smooth wheel", {{"frames", ofType(smooth, SystemValues::EventType::ScrollWheel).size()},
                            {"scroll", smoothScroll}});

    const double smoothReversed =
        number(co_await wheelStep({true, true, false, true, scrollStart, 0, false, false, 0.6}), "scroll");
    require(smoothWheelReverse(smoothScroll, smoothReversed));
    record("smooth wheel reverse", {{"normal", smoothScroll}, {"reversed", smoothReversed}});

    // Vertical reversal is on in both steps and only the horizontal switch differs, so a change of
    // direction can come from that switch alone.
    for (const bool smoothOn : {false, true}) {
        const double normal = number(
            co_await wheelStep({true, true, false, smoothOn, scrollStart, scrollXStart, true, false, 0.6}),
            "scrollX");
        const double opposed = number(
            co_await wheelStep({true, true, true, smoothOn, scrollStart, scrollXStart, true, false, 0.6}),
            "scrollX");
        require(horizontalReverse(normal, opposed));
        record(std::string("horizontal reverse smooth=") + (smoothOn ? "true" : "false"),
               {{"normal", normal}, {"reversed", opposed}});
    }

    require(mousePausePassthrough(
        co_await wheelStep({false, true, true, true, scrollStart, 0, false, false, 0.25}), direct));
    record("mouse pause passthrough");

    require(continuousPassthrough(
        co_await wheelStep({true, true, true, true, scrollStart, 0, false, true, 0.2})));
    record("touchpad continuous passthrough");
}

// Everything not named by the step is fixed, so two results differ only through the step's own
// values. The preferences are set before the reset and the event, so the event already meets them.
QCoro::Task<nlohmann::json> InputRuntimeVerification::wheelStep(WheelStep step) {
    LunketCore::InputPreferences preferences;
    preferences.appSwitcherEnabled = false;
    preferences.mouseEnabled = step.mouseEnabled;
    preferences.reverseVertical = step.reverseVertical;
    preferences.reverseHorizontal = step.reverseHorizontal;
    preferences.smooth = step.smooth;
    preferences.speed = 1.0;
    preferences.smoothing = 0.75;
    mouse_->setPreferences(preferences);
    co_await prepare(startSelection, step.scroll, step.scrollX);
    sendWheel(step.continuous, step.horizontal);
    co_await VerificationHarness::pause(step.wait);
    co_return co_await settledAfter(SystemValues::EventType::ScrollWheel);
}

// ---- the input helpers ----

// The pause starts once the fixture has applied the command: an input sent before that would be
// wiped by the command's reset, and the pause is the front application's time to change.
QCoro::Task<> InputRuntimeVerification::prepare(std::int64_t selection, double scroll, double scrollX) {
    // A fresh nonce for each command: many cases ask for the same positions, and without it the
    // state left by an earlier command could pass for the answer to this one.
    const std::string nonce = Base::Uuid::random().string();
    const nlohmann::json command = {
        {"nonce", nonce}, {"selection", selection}, {"scroll", scroll}, {"scrollX", scrollX}};
    // Atomic, so the fixture, which reads from another process, cannot pick up half a command.
    Base::Files::writeAtomically(folder_ / "command.json", command.dump());
    const std::function<bool(const nlohmann::json &)> applied = [&](const nlohmann::json &state) {
        const auto shown = state.find("commandNonce");
        return shown != state.end() && *shown == nonce;
    };
    // The result is not examined: at the bound this returns without the nonce having been seen,
    // and the case then fails on what the fixture shows.
    co_await awaitState(applied);
    co_await VerificationHarness::pause(commandPause);
}

void InputRuntimeVerification::assertFocused() const {
    const auto front = desktop_.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != fixture_.pid())
        throw failure(focusLost);
}

// Does not look at who is in front; callers run `assertFocused` right before it, with no
// suspension between, so the key cannot go to an application that came forward during a pause.
void InputRuntimeVerification::sendKey(std::uint16_t keyCode, std::uint64_t flags) const {
    for (const bool down : {true, false}) {
        auto event = desktop_.events().createKeyboardEvent(nullptr, keyCode, down);
        if (!event)
            throw failure("无法创建合成按键事件");
        event->flags = flags;
        desktop_.events().post(SystemValues::TapPoint::HID, *event);
    }
}

void InputRuntimeVerification::sendWheel(bool continuous, bool horizontal) const {
    assertFocused();
    auto *accessibility = desktop_.accessibility();
    // Without an accessibility service the reference stays empty, and the lookup ends in the same
    // error as a missing window.
    const auto application =
        accessibility ? accessibility->applicationElement(fixture_.pid()) : Platform::AXElementRef();
    Platform::AXValue focused;
    const auto *window =
        application && application->copyAttribute("AXFocusedWindow", focused) == Platform::AXError::success
            ? std::get_if<Platform::AXElementRef>(&focused)
            : nullptr;
    if (!window || !*window)
        throw failure("找不到验证窗口");
    Platform::AXValue position;
    // Keeps its default when the position cannot be read; the wheel event is still sent, at the
    // offset from that point.
    SystemValues::Point origin;
    if ((*window)->copyAttribute("AXPosition", position) == Platform::AXError::success)
        if (const auto *point = std::get_if<SystemValues::Point>(&position))
            origin = *point;
    const std::int32_t amount = continuous ? continuousPixels : wheelLines;
    auto event = desktop_.events().createScrollEvent(
        nullptr, continuous ? SystemValues::ScrollUnit::Pixel : SystemValues::ScrollUnit::Line,
        horizontal ? 0 : amount, horizontal ? amount : 0);
    if (!event)
        throw failure("无法创建合成滚动事件");
    // A wheel event goes to what lies under its location, not to the focused field: a window at
    // (100, 60) gets it at (350, 310).
    event->location = {origin.x + wheelOffset, origin.y + wheelOffset};
    desktop_.events().post(SystemValues::TapPoint::HID, *event);
}

// Calls the system tool directly, so the remapper does not learn of the change. The property is
// replaced as a whole: entries missing from `mapping` are gone from the system afterwards.
QCoro::Task<> InputRuntimeVerification::writeMappings(const Mapping &mapping) {
    auto list = nlohmann::json::array();
    for (const auto &entry : mapping)
        list.push_back(entry);
    const nlohmann::json argument = {{"UserKeyMapping", list}};
    std::vector<std::string> arguments{"property", "--set", argument.dump()};
    const auto result = co_await desktop_.tools().runLimited(std::string(CapsRemapper::tool),
                                                             std::move(arguments), mappingToolLimits);
    if (result.timedOut || result.crashed || result.exitStatus != 0)
        throw failure("Caps 外部清除模拟失败");
}

QCoro::Task<nlohmann::json>
InputRuntimeVerification::awaitState(const std::function<bool(const nlohmann::json &)> &shown) const {
    // `shown` is held by reference across the pauses, so callers keep it in a named local of their
    // own frame. It runs once per readable state, which lets it carry memory from poll to poll.
    const double deadline = Base::Clock::uptimeSeconds() + answerBound;
    while (Base::Clock::uptimeSeconds() < deadline) {
        if (const auto state = writtenState(); state && shown(*state))
            co_return *state;
        co_await VerificationHarness::pause(pollPause);
    }
    // Past the bound the latest state is returned unjudged; if there is still none to read, this
    // throws and the case fails with that error.
    co_return readState();
}

// The smoothing timer's frames come after the wheel event, and the fixture shows each of them: two
// reads a poll apart must agree once the timer has stopped.
QCoro::Task<nlohmann::json> InputRuntimeVerification::settledAfter(std::int64_t type) const {
    nlohmann::json previous;
    const std::function<bool(const nlohmann::json &)> settled = [&](const nlohmann::json &state) {
        // `previous` starts as null, so the first read cannot match and at least two reads are
        // needed. The comparison must come before the assignment. When the event never arrives
        // this stays false for the full five seconds, and the caller judges the state without it.
        const bool same = !ofType(state, type).empty() && !mouse_->isSmoothing() && state == previous;
        previous = state;
        return same;
    };
    co_return co_await awaitState(settled);
}

std::optional<nlohmann::json> InputRuntimeVerification::writtenState() const {
    try {
        // A state that cannot be parsed is treated like one not written yet, so the poll tries
        // again instead of failing the case.
        return readState();
    } catch (const std::exception &) {
        return std::nullopt; // not written yet: the fixture writes its state once it is up
    }
}

nlohmann::json InputRuntimeVerification::readState() const {
    const auto state = Base::Json::parse(Base::Files::readOwn(folder_ / "state.json"));
    if (!state.is_object())
        throw failure("验证窗口状态不是 JSON 对象");
    return state;
}

} // namespace Tavrin
