/*
 * Carries out one catalogue action on behalf of the application the user aimed at. `run` passes
 * the gates first, then offers the action to the window executor, then to the keystroke table, and
 * lastly to a switch over the click, media, resource and system actions. Keystrokes and the middle
 * click are synthesised here as down and up pairs; the rest is delegated to the member executors,
 * which work through the same `Desktop`. Failures travel as exceptions, so an action stopped at a
 * gate has posted nothing.
 */
#include "Tavrin/Actions/ActionRunner.h"

#include "Platform/OwnEventMarkers.h"

#include <array>

namespace Tavrin {

using Domvel::Action;

namespace {

// The actions that are one fixed keystroke. Arrows get their numeric-pad and Fn bits in `key`.
struct KeyRow {
    Action action;
    std::uint16_t keyCode;
    std::uint64_t flags;
    bool toTarget; // posted to the target's process only, skipping every tap
};

constexpr std::uint64_t controlCommand = SystemValues::EventFlag::Control | SystemValues::EventFlag::Command;

// The lookup stops at the first match, so an action belongs in one row at most. `closeTab` is the
// one row sent straight to the target's process; the others enter at the HID point.
constexpr std::array keyRows{
    KeyRow{Action::back, SystemValues::KeyCode::LeftBracket, SystemValues::EventFlag::Command, false},
    KeyRow{Action::forward, SystemValues::KeyCode::RightBracket, SystemValues::EventFlag::Command, false},
    KeyRow{Action::newTab, SystemValues::KeyCode::T, SystemValues::EventFlag::Command, false},
    KeyRow{Action::closeTab, SystemValues::KeyCode::W, SystemValues::EventFlag::Command, true},
    KeyRow{Action::quitApp, SystemValues::KeyCode::Q, SystemValues::EventFlag::Command, false},
    KeyRow{Action::fullscreen, SystemValues::KeyCode::F, controlCommand, false},
    KeyRow{Action::emoji, SystemValues::KeyCode::Space, controlCommand, false},
    KeyRow{Action::desktop, SystemValues::KeyCode::F11, 0, false},
    KeyRow{Action::missionControl, SystemValues::KeyCode::UpArrow, SystemValues::EventFlag::Control, false},
    KeyRow{Action::appWindows, SystemValues::KeyCode::DownArrow, SystemValues::EventFlag::Control, false},
    KeyRow{Action::nextDesktop, SystemValues::KeyCode::RightArrow, SystemValues::EventFlag::Control, false},
    KeyRow{Action::previousDesktop, SystemValues::KeyCode::LeftArrow, SystemValues::EventFlag::Control,
           false},
};

// `minimize` changes no frame, so it has to be named here to reach the window executor. `restore`
// is not its mirror image in this respect: `run` sends it to the system executor.
bool isWindowAction(Action action) {
    return action.changesWindowFrame() || action == Action::minimize;
}

} // namespace

ActionRunner::ActionRunner(Platform::Desktop &desktop)
    : desktop_(desktop), media_(desktop.events(), desktop.clock()), windows_(desktop), system_(desktop),
      resources_(desktop) {}

QCoro::Task<void> ActionRunner::run(Action action, TargetApplication app, LunketCore::Shortcut shortcut,
                                    std::optional<std::string> resource,
                                    std::optional<std::string> applicationBundleID, bool hideOnRepeat,
                                    std::shared_ptr<Platform::CancelToken> cancel) {
    // Comes before every kind of dispatch, so media keys and launches are refused as well when the
    // target has lost the front.
    checkGates(app);
    if (isWindowAction(action)) {
        co_await windows_.run(action, app, cancel);
        co_return;
    }
    // Keystrokes are posted synchronously, so true means the work is already done and the switch
    // must not run.
    if (pressKeyOf(action, app, shortcut))
        co_return;
    switch (action) {
    case Action::middleClick:
        middleClick();
        co_return;
    case Action::volumeUp:
    case Action::volumeDown:
    case Action::mute:
    case Action::playPause:
    case Action::previousTrack:
    case Action::nextTrack:
        media_.run(action);
        co_return;
    case Action::openApplication:
        // Both strings can be moved out: they are the coroutine's own parameters and nothing after
        // this case reads them.
        co_await resources_.openApplication(std::move(resource), std::move(applicationBundleID), hideOnRepeat,
                                            cancel);
        co_return;
    case Action::openResource:
        resources_.openResource(resource.value_or(""));
        co_return;
    case Action::brightnessUp:
    case Action::brightnessDown:
        co_await system_.brightness(action == Action::brightnessUp, cancel);
        co_return;
    case Action::restore:
        system_.restore(app);
        co_return;
    case Action::showDesktopFiles:
    case Action::hideDesktopFiles:
        co_await system_.desktopFiles(action == Action::showDesktopFiles, cancel);
        co_return;
    default: // the keystroke rows, posted above
        co_return;
    }
}

void ActionRunner::checkGates(const TargetApplication &app) {
    if (!desktop_.trust().isProcessTrusted())
        throw Failure("辅助功能授权已失效，请在系统设置中重新授权 Tavrin");
    // No frontmost application counts as a mismatch. Process identifiers are compared, so a target
    // that quit and came back under a new one is refused too.
    const auto front = desktop_.workspace().frontmostApplication();
    if (!front || front->processIdentifier() != app.pid)
        throw Failure("目标应用已切换，手势已取消以免误操作其他应用");
}

bool ActionRunner::pressKeyOf(Action action, const TargetApplication &app,
                              const LunketCore::Shortcut &shortcut) {
    if (action == Action::shortcut) {
        key(shortcut.keyCode(), shortcut.modifiers(), std::nullopt);
        return true;
    }
    for (const KeyRow &row : keyRows)
        if (row.action == action) {
            // The row's flag becomes an optional process: `closeTab` yields `app.pid`, while
            // `newTab` yields none and goes through the HID point.
            key(row.keyCode, row.flags, row.toTarget ? std::optional(app.pid) : std::nullopt);
            return true;
        }
    return false;
}

void ActionRunner::key(std::uint16_t keyCode, std::uint64_t flags, std::optional<pid_t> targetPID) {
    auto &events = desktop_.events();
    // A private source: the user's held modifiers must not leak into the keystroke.
    const auto source = events.createSource(SystemValues::SourceState::Private);
    // Each creation depends on the one before, so an empty `up` covers a missing source, down or
    // up event. Both exist before either is posted; otherwise a failure in between could leave the
    // key held down.
    auto down = source ? events.createKeyboardEvent(&*source, keyCode, true) : std::nullopt;
    auto up = down ? events.createKeyboardEvent(&*source, keyCode, false) : std::nullopt;
    if (!up)
        throw Failure("无法创建快捷键事件");
    // For `missionControl`, the row's Control becomes Control plus the arrow bits; for T with
    // Command the flags stay as given.
    const std::uint64_t sent =
        SystemValues::KeyCode::isArrow(keyCode) ? flags | SystemValues::EventFlag::ArrowKey : flags;
    for (auto *event : {&*down, &*up}) {
        event->flags = sent;
        // Our own keyboard and switcher taps let marked keys pass, so a rule never triggers itself.
        event->setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Keyboard);
        if (targetPID)
            events.postToProcess(*targetPID, *event);
        else
            events.post(SystemValues::TapPoint::HID, *event);
    }
}

void ActionRunner::middleClick() {
    auto &events = desktop_.events();
    // An event created without a source reports the current pointer position, and both halves of
    // the click use that one reading, so they land on the same point even if the pointer moves
    // meanwhile.
    const auto pointer = events.createEvent(nullptr);
    const auto down = pointer ? events.createMouseEvent(nullptr, SystemValues::EventType::OtherMouseDown,
                                                        pointer->location, SystemValues::MouseButton::Center)
                              : std::nullopt;
    const auto up = down ? events.createMouseEvent(nullptr, SystemValues::EventType::OtherMouseUp,
                                                   pointer->location, SystemValues::MouseButton::Center)
                         : std::nullopt;
    if (!up)
        throw Failure("无法创建鼠标事件");
    events.post(SystemValues::TapPoint::HID, *down);
    events.post(SystemValues::TapPoint::HID, *up);
}

} // namespace Tavrin
