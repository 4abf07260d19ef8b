/*
 * Sends synthetic keys through a KeyboardTap and compares what comes out with exact lists of
 * expected events. A second tap, the listener, records the output in capture_ and swallows it, so
 * the target keys do not reach Finder. The F13 shortcut is posted to the system and takes the
 * whole tap path, while the Fn events are handed to the keyboard tap directly. Scenarios run in a
 * fixed order and share one capture, which has to be emptied between them. A mismatch is thrown
 * and caught in perform.
 */
#include "Tavrin/Verification/Input/GlobalShortcutVerification.h"

#include "Base/Error.h"
#include "Base/Uuid.h"
#include "Platform/OwnEventMarkers.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <cstdio>

namespace Tavrin {

namespace {

using Captured = GlobalShortcutVerification::Captured;
using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;

constexpr std::uint64_t sourceModifiers =
    SystemValues::EventFlag::Control | SystemValues::EventFlag::Alternate;
constexpr std::uint64_t targetModifiers = SystemValues::EventFlag::Shift | SystemValues::EventFlag::Command;
constexpr double postPause = 0.15;
// Spacing of the Fn events. A held first press takes 0.03 + 0.03 s, its release 0.03 s and the two
// companion events 0.01 s each, so the second Fn down follows the first by at least 0.11 s and
// must still count as a double press.
constexpr double transitionPause = 0.03;
constexpr double companionPause = 0.01;
constexpr double activationPause = 0.5;

Base::Error failure(const std::string &message) {
    return Base::Error("Tavrin.Verify", 1, message);
}

MappingRule rule(std::string name, Shortcut source, Shortcut target, std::optional<KeyboardTrigger> trigger) {
    MappingRule rule(Base::Uuid::random(), std::move(name), GlobalShortcutVerification::finderIdentifier,
                     std::move(source), std::move(target), true, std::nullopt);
    rule.trigger = trigger;
    return rule;
}

// Control-Option-F13 is to come out as Shift-Command-C. It has no trigger, unlike the Fn rules
// below.
MappingRule deliveryRule() {
    return rule("global delivery verification", Shortcut(SystemValues::KeyCode::F13, sourceModifiers, "F13"),
                Shortcut(SystemValues::KeyCode::C, targetModifiers, "C"), std::nullopt);
}

// Must stay above the two rules that copy it: globals in one source file are initialized in the
// order of their definition.
const Shortcut function(SystemValues::KeyCode::Function, 0, "fn");
const MappingRule singleFunctionRule =
    rule("single Fn", function, Shortcut(SystemValues::KeyCode::Tab, 0, "⇥"), KeyboardTrigger::singlePress);
const MappingRule doubleFunctionRule = rule(
    "double Fn", function, Shortcut(SystemValues::KeyCode::Return, 0, "↩"), KeyboardTrigger::doublePress);

std::vector<Captured> pressOf(std::uint16_t keyCode) {
    return {{SystemValues::EventType::KeyDown, keyCode, 0, false},
            {SystemValues::EventType::KeyUp, keyCode, 0, false}};
}

} // namespace

void GlobalShortcutVerification::run(Platform::Desktop &desktop) {
    std::shared_ptr<GlobalShortcutVerification> self(new GlobalShortcutVerification(desktop));
    perform(self);
}

GlobalShortcutVerification::GlobalShortcutVerification(Platform::Desktop &desktop) : desktop_(desktop) {}

// Records and swallows an event if it carries the keyboard marker, or if its key is Fn or Return
// whatever its marker. Other events pass unrecorded, so an F13 that was not mapped leaves the
// capture empty and fails the comparison instead of showing up in it.
Platform::TapVerdict GlobalShortcutVerification::listen(Capture &capture, const SystemValues::Event &event) {
    const auto keyCode = event.integerField(SystemValues::EventField::KeyboardKeycode);
    // Keeps the narrowing to 16 bits below from turning an out-of-range field into some other key
    // code.
    if (keyCode < 0 || keyCode > 0xFFFF)
        return Platform::TapVerdict::pass;
    const bool recorded =
        event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::Keyboard ||
        keyCode == SystemValues::KeyCode::Function || keyCode == SystemValues::KeyCode::Return;
    if (!recorded)
        return Platform::TapVerdict::pass;
    // The Fn bit is kept apart from the masked modifiers, so a replayed Fn press reads as
    // modifiers 0 with fn on.
    capture.events.push_back({event.type, static_cast<std::uint16_t>(keyCode),
                              event.flags & SystemValues::EventFlag::ModifierMask,
                              (event.flags & SystemValues::EventFlag::SecondaryFn) != 0});
    return Platform::TapVerdict::swallow;
}

std::string GlobalShortcutVerification::listing(const std::vector<Captured> &events) {
    std::string text = "[";
    for (const auto &event : events) {
        // The longest record, with a separator, a ten-digit type, a five-digit key code and
        // sixteen hex digits, is 72 characters, so 96 leaves room for the terminator.
        char record[96];
        std::snprintf(record, sizeof record, "%s{type %u, keyCode %u, modifiers 0x%llX, fn %s}",
                      text.size() > 1 ? ", " : "", unsigned(event.type), unsigned(event.keyCode),
                      static_cast<unsigned long long>(event.modifiers), event.functionDown ? "on" : "off");
        text += record;
    }
    return text + "]";
}

// self is held by value in the coroutine frame, which keeps the taps and the capture alive while
// the steps are suspended.
QCoro::Task<> GlobalShortcutVerification::perform(std::shared_ptr<GlobalShortcutVerification> self) {
    try {
        co_await self->setUp();
        co_await self->mappedShortcutReachesTheListener();
        self->applyRules({singleFunctionRule, doubleFunctionRule});
        co_await self->doublePressSendsOneReturn();
        co_await self->singlePressSendsTabAfterTheWait();
        self->applyRules({doubleFunctionRule});
        co_await self->unmappedSinglePressIsReplayed();
    } catch (const std::exception &error) {
        VerificationEnding::fail("FAIL: " + VerificationEvidence::describe(error));
    }
    VerificationEnding::succeed(std::string(functionPassLine) + '\n' + deliveryPassLine);
    self->tearDown();
}

QCoro::Task<> GlobalShortcutVerification::setUp() {
    keyboard_ = KeyboardTap::create(desktop_);
    installListener();
    const auto finders = desktop_.workspace().runningApplications(finderIdentifier);
    if (finders.empty())
        throw failure("访达未运行");
    finders.front()->activate(Platform::RunningApplication::activateIgnoringOtherApps);
    // Activation is only requested by the call above, so the front application is checked after a
    // wait.
    co_await VerificationHarness::pause(activationPause);
    requireFinderInFront("访达未处于前台");
    applyRules({deliveryRule()});
    keyboard_->start();
    if (!keyboard_->isListening())
        throw failure("键盘监听未启动");
}

// Installed before the keyboard tap and also at the head, so the keyboard tap sees every event
// first and its output then passes through here.
void GlobalShortcutVerification::installListener() {
    // An active tap rather than a listening one, because listen has to be able to swallow. The
    // callback holds its own copy of the capture pointer instead of this object.
    auto listener = desktop_.events().createTap(
        SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head, SystemValues::TapOptions::Default,
        SystemValues::EventMask::KeyTransitions,
        [capture = capture_](SystemValues::Event &event) { return listen(*capture, event); });
    if (!listener)
        throw failure("无法创建全局监听器");
    listener_.adopt(std::move(listener));
}

void GlobalShortcutVerification::requireFinderInFront(const char *failureText) const {
    const auto front = desktop_.workspace().frontmostApplication();
    if (!front || front->bundleIdentifier() != finderIdentifier)
        throw failure(failureText);
}

void GlobalShortcutVerification::applyRules(std::vector<MappingRule> rules) {
    // Comparisons cover the whole capture, so an event left from the previous scenario would fail
    // the next one. The new configuration holds just the rules passed in.
    capture_->events.clear();
    LunketCore::Configuration configuration;
    configuration.rules = std::move(rules);
    keyboard_->update(configuration);
}

QCoro::Task<> GlobalShortcutVerification::mappedShortcutReachesTheListener() {
    // Typed input goes wherever the front is; it must still be Finder.
    requireFinderInFront("前台已切换，停止测试输入");
    for (const bool down : {true, false}) {
        desktop_.events().post(SystemValues::TapPoint::HID,
                               keyboardEvent(SystemValues::KeyCode::F13, down, sourceModifiers));
        // Suspends after each post so that the mapped event can travel through both taps and be
        // recorded before the comparison.
        co_await VerificationHarness::pause(postPause);
    }
    requireCaptured({{SystemValues::EventType::KeyDown, SystemValues::KeyCode::C, targetModifiers, false},
                     {SystemValues::EventType::KeyUp, SystemValues::KeyCode::C, targetModifiers, false}},
                    "全局监听器未收到且仅收到一组映射按键：");
}

QCoro::Task<> GlobalShortcutVerification::doublePressSendsOneReturn() {
    co_await functionTransition(true, 0, true);
    co_await functionTransition(false, 0, false);
    co_await functionCompanion();
    // Both Fn rules are active here, so one press is still undecided: neither its autorepeat nor
    // its release may produce Tab or Return before the wait has run out.
    if (!capture_->events.empty())
        throw failure("第一次或长按错误地发送目标按键");
    co_await functionTransition(true, 0, true);
    co_await functionTransition(false, 0, false);
    requireCaptured(pressOf(SystemValues::KeyCode::Return), "连按两次 Fn 未发送且仅发送一组回车：");
    // The single-press scenario follows under the same rules, with no applyRules call to empty the
    // capture.
    capture_->events.clear();
}

QCoro::Task<> GlobalShortcutVerification::singlePressSendsTabAfterTheWait() {
    // Delivers Fn in another form than the double press did: system-defined events with the
    // companion key code instead of flag changes.
    co_await systemDefinedFunction(true);
    co_await systemDefinedFunction(false);
    co_await waitForDoublePressDecision();
    requireCaptured(pressOf(SystemValues::KeyCode::Tab), "单击 Fn 未在双击等待超时后发送且仅发送一组 Tab：");
}

QCoro::Task<> GlobalShortcutVerification::unmappedSinglePressIsReplayed() {
    // With no single-press rule, the tap holds the press back until a double press is ruled out
    // and then has to send Fn itself, down and up, as flag changes. This time the events carry the
    // Fn key code, not 0 as in the double press.
    co_await functionTransition(true, SystemValues::KeyCode::Function, false);
    co_await functionTransition(false, SystemValues::KeyCode::Function, false);
    co_await functionCompanion();
    co_await waitForDoublePressDecision();
    requireCaptured({{SystemValues::EventType::FlagsChanged, SystemValues::KeyCode::Function, 0, true},
                     {SystemValues::EventType::FlagsChanged, SystemValues::KeyCode::Function, 0, false}},
                    "只有双击规则时，单击 Fn 未在超时后原样补发：");
}

void GlobalShortcutVerification::requireCaptured(const std::vector<Captured> &expected,
                                                 const std::string &failureText) const {
    // Count, order, modifiers and Fn state must all agree, so an extra or repeated event fails
    // just like a missing one.
    if (capture_->events != expected)
        throw failure(failureText + listing(capture_->events));
}

void GlobalShortcutVerification::tearDown() {
    keyboard_->stop();
    listener_.remove();
}

SystemValues::Event GlobalShortcutVerification::keyboardEvent(std::uint16_t keyCode, bool down,
                                                              std::uint64_t flags) const {
    auto event = desktop_.events().createKeyboardEvent(nullptr, keyCode, down);
    if (!event)
        throw failure("无法创建合成按键事件");
    event->flags = flags;
    return *event;
}

SystemValues::Event GlobalShortcutVerification::hidSystemEvent(std::uint32_t type, std::uint16_t keyCode,
                                                               bool functionDown) const {
    const auto source = desktop_.events().createSource(SystemValues::SourceState::HIDSystem);
    auto event = source ? desktop_.events().createEvent(&*source) : std::nullopt;
    if (!event)
        throw failure("无法创建合成事件");
    event->type = type;
    event->setIntegerField(SystemValues::EventField::KeyboardKeycode, keyCode);
    // Replaces the flags outright, so the event carries the Fn bit or nothing at all.
    event->flags = functionDown ? SystemValues::EventFlag::SecondaryFn : 0;
    return *event;
}

QCoro::Task<> GlobalShortcutVerification::functionTransition(bool down, std::uint16_t keyCode, bool hold) {
    auto event = hidSystemEvent(SystemValues::EventType::FlagsChanged, keyCode, down);
    keyboard_->handle(event);
    co_await VerificationHarness::pause(transitionPause);
    // hold matters only on the way down: the same event is then handed over a second time, marked
    // as autorepeat, to imitate a key kept pressed. A release is sent once.
    if (!(down && hold))
        co_return;
    event.setIntegerField(SystemValues::EventField::KeyboardAutorepeat, 1);
    keyboard_->handle(event);
    co_await VerificationHarness::pause(transitionPause);
}

// The Globe key events the system sends along with a Fn press.
QCoro::Task<> GlobalShortcutVerification::functionCompanion() {
    for (const bool down : {true, false}) {
        auto event =
            keyboardEvent(KeyboardTap::companionKeyCode, down, SystemValues::EventFlag::NonCoalesced);
        keyboard_->handle(event);
        co_await VerificationHarness::pause(companionPause);
    }
}

QCoro::Task<> GlobalShortcutVerification::systemDefinedFunction(bool down) {
    auto event = hidSystemEvent(SystemValues::EventType::SystemDefined, KeyboardTap::companionKeyCode, down);
    keyboard_->handle(event);
    co_await VerificationHarness::pause(transitionPause);
}

QCoro::Task<> GlobalShortcutVerification::waitForDoublePressDecision() {
    // The extra 0.1 s lets the decision fall and its events reach the listener; with an interval
    // of 0.5 s the wait is 0.6 s.
    co_await VerificationHarness::pause(desktop_.settings().doubleClickInterval() + 0.1);
}

} // namespace Tavrin
