#pragma once

#include "Tavrin/Verification/Actions/ActionCheckRun.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// The action check's last cases: the key minimises and restores the fixture's window, each media
// action held on the key posts the right pairs of media keys (captured, so nothing plays), a real
// right-button stroke reaches the shared centring action through the program's own mouse-gesture
// tap, and the fixture in front never received a trigger key.
class ActionClosingCases {
public:
    static constexpr const char *mediaEvidence = "真实系统事件流捕获成对媒体按键；未影响用户播放";

    static QCoro::Task<> run(ActionCheckRun &run);

private:
    // "passed" once the gesture's action ran, else the action's error; none while nothing ran.
    using GestureOutcome = std::shared_ptr<std::optional<std::string>>;

    static QCoro::Task<> minimiseAndRestore(ActionCheckRun &run);
    static QCoro::Task<> media(ActionCheckRun &run);
    static GestureOutcome startGestures(ActionCheckRun &run);
    static QCoro::Task<> drawStroke(ActionCheckRun &run);
    static void requireNoLeak(ActionCheckRun &run);
};

} // namespace Tavrin
