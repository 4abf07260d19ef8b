#pragma once

#include "Tavrin/Verification/Actions/ActionCheckRun.h"

#include <QCoro/QCoroTask>

namespace Tavrin {

// The action check's first cases: the trigger key launches the fixture and brings it to the front
// (held, it runs once), pressed again it neither starts a second process nor loses the front, with
// hide-on-repeat it hides the fixture in front, and once more it brings it back. Then the test
// document is opened through the key, for the window cases to judge.
class ActionApplicationCases {
public:
    static constexpr const char *documentName = "sample.tavrinverify";
    static constexpr const char *documentText = "synthetic verification document";

    static QCoro::Task<> run(ActionCheckRun &run);

private:
    static QCoro::Task<> launch(ActionCheckRun &run);
    static QCoro::Task<> switchHideAndRestore(ActionCheckRun &run);
    static QCoro::Task<> openDocument(ActionCheckRun &run);
};

} // namespace Tavrin
