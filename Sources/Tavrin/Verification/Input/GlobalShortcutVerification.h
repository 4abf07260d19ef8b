#pragma once

#include "LunketCore/MappingRule.h"
#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin {

// `--verify-global-shortcuts`: a privately built keyboard tap, with no input model, proves the
// remapping road end to end. A Finder-scoped rule turns a posted F13 combination into exactly one
// Command-Shift-C down and up that reach an independent listener installed earlier at the HID
// point, without the source's modifiers and without feeding its own output back into itself; and
// single- and double-press rules on the bare Fn key coexist (a held first press sends nothing, a
// second sends one Return, a lone press sends Tab after the double-press wait, and without a
// single-press rule a lone press is replayed as a bare Fn).
//
// Main thread only: the check's task, the listener and the keyboard tap's callback all run there;
// the pauses suspend so the main run loop delivers the posted events to both taps. Writes no files.
class GlobalShortcutVerification {
public:
    static constexpr const char *functionPassLine =
        "PASS: single and double Fn coexist; mapped single emits Tab; unmapped single replays Fn; "
        "double emits exactly one Return";
    static constexpr const char *deliveryPassLine =
        "PASS: Finder-scoped mapping reaches upstream global listener; exact Cmd+Shift+C down/up; "
        "original modifiers removed; no recursive delivery";
    static constexpr const char *finderIdentifier = "com.apple.finder";

    // One event as the listener saw it.
    struct Captured {
        std::uint32_t type;
        std::uint16_t keyCode;
        std::uint64_t modifiers; // the flags under the modifier mask
        bool functionDown;
        bool operator==(const Captured &) const = default;
    };
    // The listener's record, in arrival order.
    struct Capture {
        std::vector<Captured> events;
    };

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

    // The listener's callback: the keyboard tap's own output, and every Fn or Return, is recorded
    // and swallowed, so nothing the check produces reaches an application; the rest passes.
    static Platform::TapVerdict listen(Capture &capture, const SystemValues::Event &event);
    // The records as a failure line shows them.
    static std::string listing(const std::vector<Captured> &events);

private:
    explicit GlobalShortcutVerification(Platform::Desktop &desktop);

    static QCoro::Task<> perform(std::shared_ptr<GlobalShortcutVerification> self);
    QCoro::Task<> setUp();
    void installListener();
    void requireFinderInFront(const char *failure) const;
    void applyRules(std::vector<LunketCore::MappingRule> rules);
    QCoro::Task<> mappedShortcutReachesTheListener();
    QCoro::Task<> doublePressSendsOneReturn();
    QCoro::Task<> singlePressSendsTabAfterTheWait();
    QCoro::Task<> unmappedSinglePressIsReplayed();
    void requireCaptured(const std::vector<Captured> &expected, const std::string &failure) const;
    void tearDown();

    // Input handed straight to the keyboard tap, as the system would deliver it.
    SystemValues::Event keyboardEvent(std::uint16_t keyCode, bool down, std::uint64_t flags) const;
    // Made from an event source in the keyboards' own state, as a Fn change comes.
    SystemValues::Event hidSystemEvent(std::uint32_t type, std::uint16_t keyCode, bool functionDown) const;
    QCoro::Task<> functionTransition(bool down, std::uint16_t keyCode, bool hold);
    QCoro::Task<> functionCompanion();
    QCoro::Task<> systemDefinedFunction(bool down);
    QCoro::Task<> waitForDoublePressDecision();

    Platform::Desktop &desktop_;
    std::shared_ptr<KeyboardTap> keyboard_;
    std::shared_ptr<Capture> capture_ = std::make_shared<Capture>();
    Platform::ActiveTap listener_;
};

} // namespace Tavrin
