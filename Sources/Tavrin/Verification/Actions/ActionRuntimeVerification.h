#pragma once

#include "Platform/Desktop.h"
#include "Tavrin/Verification/Actions/ActionCheckRun.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <memory>

namespace Tavrin {

// `--verify-actions`: keyboard rules bound to actions reach the real action runner through the
// program's own keyboard tap and act on a real application, the action fixture: launching,
// switching, hiding, opening a document, every window layout, the layout restore, the displays,
// minimising, the media keys, a mouse gesture, and no trigger key leaking to the application in
// front. The verdict is the line ("ACTION VERIFY PASS: …" on standard output, "ACTION VERIFY
// FAILED: …" on standard error) and "actions-results.json"; the process always ends ordinarily.
//
// Main thread only; the waits suspend.
class ActionRuntimeVerification {
public:
    static constexpr const char *resultFile = "actions-results.json";
    static constexpr const char *failedCase = "动作运行时验证";

    // Starts the check as one task and returns; the task ends the process.
    static void run(Platform::Desktop &desktop);

private:
    static QCoro::Task<> start(Platform::Desktop &desktop, std::filesystem::path folder,
                               std::filesystem::path fixture);
    static QCoro::Task<> perform(std::shared_ptr<ActionCheckRun> run);
    static QCoro::Task<> cases(ActionCheckRun &run);
    static void setUp(ActionCheckRun &run);
    static void fail(ActionCheckRun &run, const std::exception &error);
    static void cleanUp(ActionCheckRun &run);
};

} // namespace Tavrin
