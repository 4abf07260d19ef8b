#pragma once

#include "Domvel/Action.h"
#include "LunketCore/Shortcut.h"
#include "Platform/Desktop.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Actions/MediaActions.h"
#include "Tavrin/Actions/ResourceActions.h"
#include "Tavrin/Actions/SystemActions.h"
#include "Tavrin/Actions/TargetApplication.h"
#include "Tavrin/Actions/WindowActions.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Tavrin {

// The one executor of catalogue actions: keyboard rules, mouse gestures, trackpad mappings and the
// self-verifications all end in `run`. It checks that it may act and that the aimed-at application
// is still in front, then synthesises the keystroke or click itself or hands the action to its
// executor. It keeps no state between runs of its own (the window executor remembers pre-layout
// frames) and does not serialise them (callers do). Those frames belong to the process: a program
// builds one runner and gives it to every input, so what one input laid out another can restore.
//
// Threading: main thread only, like every executor it calls; awaited executors suspend without
// blocking it.
class ActionRunner {
public:
    using Failure = ActionFailure;

    explicit ActionRunner(Platform::Desktop &desktop);

    // Returns once the action is carried out or handed off. Throws `Failure` with the sentence to
    // show; an executor's platform errors (a launch error) pass through unchanged, and a cancelled
    // wait ends with `Base::Cancellation`: a cancelled `cancel` ends the run at its next suspension
    // and the tool it runs at once. Parameters are taken by value: the coroutine outlives the
    // caller's arguments.
    QCoro::Task<void> run(Domvel::Action action, TargetApplication app, LunketCore::Shortcut shortcut,
                          std::optional<std::string> resource, std::optional<std::string> applicationBundleID,
                          bool hideOnRepeat, std::shared_ptr<Platform::CancelToken> cancel = {});

    // The window executor, for the self-verifications that read its last write sequence.
    WindowActions &windows() { return windows_; }

private:
    void checkGates(const TargetApplication &app);
    // True when the action is one synthesised keystroke (posted here).
    bool pressKeyOf(Domvel::Action action, const TargetApplication &app,
                    const LunketCore::Shortcut &shortcut);
    void key(std::uint16_t keyCode, std::uint64_t flags, std::optional<pid_t> targetPID);
    void middleClick();

    Platform::Desktop &desktop_;
    MediaActions media_;
    WindowActions windows_;
    SystemActions system_;
    ResourceActions resources_;
};

} // namespace Tavrin
