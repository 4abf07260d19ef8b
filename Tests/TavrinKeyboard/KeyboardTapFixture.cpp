/*
 * Drives a real KeyboardTap over a fake desktop and turns what comes out into short strings the
 * tests can compare. SetUp wires the tap's callbacks into the fixture's vectors and starts it. The
 * input helpers inject an event and then settle, so its effects are in place when they return.
 * Reading the deliveries also clears them, so each check covers what happened since the last one.
 */
#include "KeyboardTapFixture.h"

#include "Platform/OwnEventMarkers.h"

#include <QCoreApplication>

#include <sstream>

namespace KeyboardTapTesting {

namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;

LunketCore::MappingRule rule(LunketCore::Shortcut source, LunketCore::Shortcut target,
                             std::optional<std::string> bundleID, LunketCore::KeyboardTrigger trigger) {
    LunketCore::MappingRule r(Base::Uuid::random(), "", std::move(bundleID), std::move(source),
                              std::move(target), true, std::nullopt);
    // The trigger is written for a double press alone; otherwise the rule keeps the value its
    // constructor gave it.
    if (trigger == LunketCore::KeyboardTrigger::doublePress)
        r.trigger = trigger;
    return r;
}

std::string describe(const SystemValues::Event &event) {
    std::ostringstream out;
    out << event.integerField(EventField::KeyboardKeycode);
    out << (event.type == EventType::KeyDown ? "↓" : event.type == EventType::KeyUp ? "↑" : "⇅");
    // The NonCoalesced bit is masked out because it would clutter the expected strings. The key
    // code was written before std::hex and stays decimal, and zero flags read "0", since showbase
    // adds no prefix to zero.
    out << " " << std::showbase << std::hex << (event.flags & ~SystemValues::EventFlag::NonCoalesced);
    if (event.integerField(EventField::SourceUserData) == Platform::EventMarker::Keyboard)
        out << " ours";
    return out.str();
}

void KeyboardTapTest::SetUp() {
    // A system before the virtual keyboard: a bare Fn output is a posted flags change these tests
    // can read (the virtual keyboard's own path has its tests).
    desktop.settings().version = {14, 6, 0};
    desktop.workspace().setFrontmost(front);
    Tavrin::KeyboardTap::Outputs heard;
    heard.onMapping = [this](const std::string &text) { mappings.push_back(text); };
    heard.onFunctionState = [this](const std::string &text) { states.push_back(text); };
    heard.onFunctionOutput = [this](bool requested, const std::string &text) {
        outputs.push_back((requested ? "request " : "seen ") + text);
    };
    heard.onStatus = [this](bool on) { statuses.push_back(on); };
    heard.isRecordingShortcut = [this] { return recording; };
    heard.recordShortcut = [this](const SystemValues::AppEvent &event) { recorded.push_back(event.keyCode); };
    tap = Tavrin::KeyboardTap::create(desktop, std::move(heard),
                                      {.waiter =
                                           [this](std::chrono::nanoseconds wait, std::function<void()> wake) {
                                               // Nothing sleeps here: the wait and its wake-up are
                                               // stored, and a test calls the wake-up itself.
                                               wakes.push_back({wait, std::move(wake)});
                                           },
                                       .runner = nullptr});
    tap->start();
    settle();
    // Drops whatever the start recorded, so a test's first delivered() begins empty.
    desktop.events().clearRecords();
}

void KeyboardTapTest::TearDown() {
    tap->stop();
    tap.reset();
    // Work still queued by the stop runs now, while the vectors its callbacks write to are alive.
    settle();
}

void KeyboardTapTest::settle() {
    do {
        // Qt's queue and the desktop's can feed each other, so both are drained in turn until the
        // desktop has nothing left to do.
        QCoreApplication::processEvents();
    } while (desktop.settle() > 0);
    QCoreApplication::processEvents();
}

void KeyboardTapTest::key(std::uint16_t keyCode, bool down, std::uint64_t modifiers, std::int64_t repeat) {
    auto event = SystemValues::Event::keyboard(keyCode, down);
    event.flags |= modifiers;
    event.setIntegerField(EventField::KeyboardAutorepeat, repeat);
    // The stamp comes from the fake clock, so advancing that clock between two calls sets the
    // interval between two presses.
    event.timestamp = desktop.clock().uptimeNanoseconds();
    desktop.events().inject(event);
    settle();
}

void KeyboardTapTest::press(std::uint16_t keyCode, std::uint64_t modifiers) {
    key(keyCode, true, modifiers);
    key(keyCode, false, modifiers);
}

void KeyboardTapTest::flags(std::uint16_t keyCode, std::uint64_t value) {
    auto event = SystemValues::Event::keyboard(keyCode, true);
    event.type = EventType::FlagsChanged;
    // The flags are replaced, not added to as in key(): a value of 0 means that the modifier was
    // let go.
    event.flags = value | SystemValues::EventFlag::NonCoalesced;
    desktop.events().inject(event);
    settle();
}

std::vector<std::string> KeyboardTapTest::delivered() {
    std::vector<std::string> out;
    for (const auto &delivery : desktop.events().deliveries())
        out.push_back(describe(delivery.event));
    desktop.events().clearRecords();
    return out;
}

std::shared_ptr<PlatformFakes::FakeEventTap> KeyboardTapTest::ownTap() {
    const auto taps = desktop.events().ownTaps();
    // Null when the tap is stopped or could not be installed, which tests use to check just that.
    return taps.empty() ? nullptr : taps.front();
}

} // namespace KeyboardTapTesting
