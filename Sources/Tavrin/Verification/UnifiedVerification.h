#pragma once

#include "Tavrin/Verification/SettingsWindow/SettingsWindowCheckContext.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace Tavrin {

class AppDelegate;

// `--verify` after a normal start in isolated mode: the real settings window walked through as one
// unit, through the production models the pages observe (never by clicks), photographed at each
// stop into the verification output folder, and ended with one verdict. Its rows run in a fixed
// order; an optional row runs when its option is present, and the two exclusive ones (scroll
// isolation, the performance measurement) replace the walkthrough and end the check themselves.
//
// Main thread only: one task whose pauses suspend, so the window re-renders between a change and
// the capture after it.
class UnifiedVerification {
public:
    static constexpr const char *passLine =
        "VERIFY PASS: unified native UI, 19 gestures, 9 enabled, keyboard app-switcher setting, five "
        "modules, independent mouse settings; isolated configuration";
    static constexpr const char *failurePrefix = "VERIFY FAILED: ";
    // Below the temporary folder when TAVRIN_VERIFY_OUT is not set.
    static constexpr const char *defaultFolderName = "tavrin-verification";

    // What every row works with.
    using Context = SettingsWindowCheckContext;

    // Selects the check a `--verify` start asks for (an editor sub-check, else this one) and
    // starts it as one task; returns at once. The task ends the process.
    static void start(AppDelegate &delegate);

private:
    static QCoro::Task<> perform(std::shared_ptr<Context> context);
    // Ends with the failure line on standard error and status 1.
    static void fail(const std::exception &error);
};

} // namespace Tavrin
