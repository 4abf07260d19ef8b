#pragma once

#include "Base/Uuid.h"
#include "Tavrin/Verification/MouseGestures/MouseGestureCheckRun.h"

#include <QCoro/QCoroTask>

namespace Tavrin {

// The cases of the mouse-gesture check, in the order they run, each after the one before passed:
// one real arrow for a drawn stroke, every built-in pattern, the rule the recording check saved
// (`recordedRule`), then what the tap must leave alone (a short click, a path that matches nothing,
// Escape, an application whose own rule is off, the paused tap) and two real window effects.
class MouseGestureCheckCases {
public:
    static constexpr const char *firstCase =
        "right drag executes one real arrow, preserves text, no context menu";

    static QCoro::Task<> run(MouseGestureCheckRun &run, Base::Uuid recordedRule);
};

} // namespace Tavrin
