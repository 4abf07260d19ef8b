#pragma once

#include "Tavrin/Verification/Actions/ActionCheckRun.h"

#include <QCoro/QCoroTask>

namespace Tavrin {

// The action check's window cases: the document the key opened reached the fixture, every layout
// action held on the key reaches the fixture's window, a maximised window goes straight to the
// right half, the layout restore brings back the first frame after a dozen changes, and the window
// goes to the next display and back (or, with one display, the move says it needs two).
class ActionWindowCases {
public:
    static constexpr const char *oneDisplayReason = "仅一块显示器；单屏错误提示和多屏几何单测通过";

    static QCoro::Task<> run(ActionCheckRun &run);

private:
    static QCoro::Task<> requireOpenedDocument(ActionCheckRun &run);
    static QCoro::Task<> tour(ActionCheckRun &run);
    static QCoro::Task<> maximizedToRightHalf(ActionCheckRun &run);
    static QCoro::Task<> restoreAfterChanges(ActionCheckRun &run, const SystemValues::BottomLeftRect &start);
    static QCoro::Task<> displayReturnTrip(ActionCheckRun &run);
    static QCoro::Task<> singleDisplayProbe(ActionCheckRun &run);
};

} // namespace Tavrin
