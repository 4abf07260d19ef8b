/*
 * Picks the check to run after an isolated start and carries the walkthrough to one verdict. An
 * editor sub-check takes the whole start; otherwise a coroutine opens the output folder, runs the
 * rows of a table one after another on a shared context, and ends the process with the success
 * line. An exception from the folder or a row skips the remaining rows and ends with the failure
 * instead.
 */
#include "Tavrin/Verification/UnifiedVerification.h"

#include "Tavrin/Verification/Input/ActiveInputPerformanceVerification.h"
#include "Tavrin/Verification/Input/InAppInputVerification.h"
#include "Tavrin/Verification/Input/ScrollIsolationVerification.h"
#include "Tavrin/Verification/MouseGestures/MouseRecordingVerification.h"
#include "Tavrin/Verification/SettingsWindow/ActionUIVerification.h"
#include "Tavrin/Verification/SettingsWindow/DoublePressUIVerification.h"
#include "Tavrin/Verification/SettingsWindow/SettingsPhases.h"
#include "Tavrin/Verification/SettingsWindow/SettingsWalkthrough.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Window/AppDelegate.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <iostream>

namespace Tavrin {

namespace {

using Context = UnifiedVerification::Context;
using Row = QCoro::Task<> (*)(Context &);

// The rows between the output folder and the verdict, in the order they run. An empty option is
// a row that always runs; an exclusive row ends the check when it ran.
struct Step {
    std::string_view option;
    Row step;
    bool exclusive = false;
};

QCoro::Task<> scrollIsolation(Context &context) {
    co_await ScrollIsolationVerification::run(context.mainWindow(), context.model(), context.out);
}

QCoro::Task<> inApp(Context &context) {
    co_await InAppInputVerification::run(context.mainWindow(), context.model(), context.desktop(),
                                         context.out);
}

// The rule it saves goes into the output folder's own store, never the run's configuration.
QCoro::Task<> recording(Context &context) {
    co_await MouseRecordingVerification::run(context.desktop(), context.out);
}

QCoro::Task<> performance(Context &context) {
    co_await ActiveInputPerformanceVerification::run(context.model(), context.out);
}

// Order matters. The exclusive rows stand first so nothing of the walkthrough runs before them,
// and with both options given only scroll isolation runs. With just --verify-pinch the sequence is
// presetAndModules, switcherPreview, pinch, pagesAndEditor.
const std::array steps{
    Step{"--verify-scroll-isolation", &scrollIsolation, true},
    Step{"--verify-performance", &performance, true},
    Step{"", &SettingsWalkthrough::presetAndModules},
    Step{"--verify-appearance", &SettingsPhases::appearance},
    Step{"", &SettingsWalkthrough::switcherPreview},
    Step{"--verify-visibility", &SettingsPhases::visibility},
    Step{"--verify-pinch", &SettingsPhases::pinch},
    Step{"", &SettingsWalkthrough::pagesAndEditor},
    Step{"--verify-in-app", &inApp},
    Step{"--verify-recording", &recording},
    Step{"--verify-sidebar", &SettingsPhases::sidebar},
};

// The editor sub-checks a `--verify` start may ask for instead, first match winning.
struct EditorCheck {
    std::string_view option;
    void (*run)(QWidget &window, InputModel &input, Platform::Desktop &desktop);
};
const std::array editorChecks{EditorCheck{"--verify-double-press-ui", &DoublePressUIVerification::run},
                              EditorCheck{"--verify-action-ui", &ActionUIVerification::run}};

bool has(const std::vector<std::string> &arguments, std::string_view option) {
    // Whole arguments are compared, so --verify-pinch=1 does not select --verify-pinch.
    return std::ranges::find(arguments, option) != arguments.end();
}

} // namespace

void UnifiedVerification::start(AppDelegate &delegate) {
    auto context = std::make_shared<Context>();
    context->delegate = &delegate;
    context->window = delegate.window();
    context->input = &delegate.input();
    context->arguments = VerificationEnvironment::processArguments();
    for (const auto &check : editorChecks)
        if (has(context->arguments, check.option)) {
            check.run(*delegate.window(), delegate.input(), delegate.desktop());
            return;
        }
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The context lives on because the coroutine keeps its own shared pointer.
    perform(std::move(context));
}

void UnifiedVerification::fail(const std::exception &error) {
    std::cerr << failurePrefix << VerificationEvidence::rendered(error) << '\n' << std::flush;
    std::cout << std::flush;
    // The orderly ending with the failure's status: the run's private folders go with it.
    QCoreApplication::exit(1);
}

QCoro::Task<> UnifiedVerification::perform(std::shared_ptr<Context> context) {
    try {
        // The folder object stays in scope until the rows are done, since they receive only the
        // text of its path.
        const auto folder =
            co_await VerificationEnvironment::outputFolderOrDefault(context->desktop(), defaultFolderName);
        context->out = folder.path().string();
        for (const auto &row : steps) {
            // The empty option is tested first, as searching the arguments for it would skip the
            // rows meant to run every time.
            if (!row.option.empty() && !has(context->arguments, row.option))
                continue;
            co_await row.step(*context);
            if (row.exclusive) {
                std::cout << std::flush;
                // Only queues the quit, so the return is needed to keep later rows and the success
                // line from following.
                VerificationEnding::terminate();
                co_return;
            }
        }
    } catch (const std::exception &error) {
        fail(error);
        // Without this return the success line would be printed after the failure.
        co_return;
    }
    VerificationEnding::succeed(passLine);
}

} // namespace Tavrin
