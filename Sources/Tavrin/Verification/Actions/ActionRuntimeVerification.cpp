/*
 * Drives the whole action check as one task: run reads the two paths, start opens the output
 * folder, and perform sets up, runs the three groups of cases and reports. Cases signal failure by
 * throwing; perform turns the exception into a recorded result and an error line. Cleaning up and
 * writing the result file follow on both outcomes.
 */
#include "Tavrin/Verification/Actions/ActionRuntimeVerification.h"

#include "Base/OutputFolder.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/Actions/ActionApplicationCases.h"
#include "Tavrin/Verification/Actions/ActionClosingCases.h"
#include "Tavrin/Verification/Actions/ActionWindowCases.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <iostream>

namespace Tavrin {

namespace {

constexpr const char *failedPrefix = "ACTION VERIFY FAILED: ";

// Without its inputs the check cannot start: says which one is missing and ends ordinarily.
bool requireVariable(const std::optional<std::filesystem::path> &value, const char *name) {
    if (value)
        return true;
    std::cerr << failedPrefix << "缺少环境变量 " << name << std::endl;
    VerificationEnding::terminate();
    return false;
}

} // namespace

void ActionRuntimeVerification::run(Platform::Desktop &desktop) {
    const auto folder = VerificationEnvironment::environmentPath("TAVRIN_VERIFY_OUT");
    const auto fixture = VerificationEnvironment::environmentPath("TAVRIN_ACTION_FIXTURE");
    // The `||` stops at the first missing variable, so one line is printed and the ending is asked
    // for once.
    if (!requireVariable(folder, "TAVRIN_VERIFY_OUT") || !requireVariable(fixture, "TAVRIN_ACTION_FIXTURE"))
        return;
    // The task is dropped and goes on after this function has returned. The paths are therefore
    // passed by value, while desktop is a reference and must outlive the check.
    start(desktop, *folder, *fixture);
}

QCoro::Task<> ActionRuntimeVerification::start(Platform::Desktop &desktop, std::filesystem::path folder,
                                               std::filesystem::path fixture) {
    // Declared outside the try so that perform runs after it: an error from there must not be
    // reported as a refused folder.
    std::optional<std::filesystem::path> held;
    try {
        const auto opened = co_await VerificationEnvironment::openOutputFolder(folder, false);
        held = opened.path();
    } catch (const std::exception &error) {
        // Refused before anything was read or written there: the line alone says why, and with no
        // result file the status must tell the failure.
        std::cerr << failedPrefix << VerificationEvidence::describe(error) << std::endl;
        VerificationEnding::terminateFailed();
        co_return;
    }
    co_await perform(std::make_shared<ActionCheckRun>(desktop, *held, fixture));
}

// The shared pointer is taken by value, which keeps the run alive in this coroutine's frame across
// the waits.
QCoro::Task<> ActionRuntimeVerification::perform(std::shared_ptr<ActionCheckRun> run) {
    try {
        setUp(*run);
        co_await cases(*run);
        std::cout << "ACTION VERIFY PASS: " << run->results().size() << " cases; "
                  << Base::OutputFolder::shownText(run->folder().string()) << '\n'
                  << std::flush;
        // The code counts on this call returning, since cleanUp still has to write the result
        // file. Nothing suspends between the two.
        VerificationEnding::terminate();
    } catch (const std::exception &error) {
        fail(*run, error);
    }
    cleanUp(*run);
}

void ActionRuntimeVerification::setUp(ActionCheckRun &run) {
    run.showLauncher();
    const bool captured = run.media().install();
    if (!captured || !run.desktop().trust().isProcessTrusted())
        throw ActionFailure("开发版辅助功能权限不可用");
    run.keyboard().start();
    if (!run.keyboard().isListening())
        throw ActionFailure("键盘监听未启动");
}

// The order matters: the window cases begin by checking the document opened earlier, and the
// closing cases read the leaked-key count after the other groups have pressed theirs.
QCoro::Task<> ActionRuntimeVerification::cases(ActionCheckRun &run) {
    co_await VerificationHarness::pause(0.3);
    co_await ActionApplicationCases::run(run);
    co_await ActionWindowCases::run(run);
    co_await ActionClosingCases::run(run);
}

void ActionRuntimeVerification::fail(ActionCheckRun &run, const std::exception &error) {
    const std::string text = VerificationEvidence::describe(error);
    // Added to the results gathered so far, so the file shows which cases passed before the
    // failure.
    run.record({{"case", failedCase}, {"status", "failed"}, {"error", text}});
    std::cerr << failedPrefix << text << '\n' << std::flush;
    VerificationEnding::terminate();
}

// Also runs when setUp threw halfway, so the taps may never have started and there may be no
// fixture yet; a fixture that has already quit is skipped.
void ActionRuntimeVerification::cleanUp(ActionCheckRun &run) {
    run.keyboard().stop();
    run.gestures().stop();
    if (const auto &fixture = run.fixture())
        if (const auto running = run.desktop().workspace().runningApplication(fixture->pid))
            running->terminate();
    run.closeLauncher();
    run.media().remove();
    VerificationEvidence::writeResult(run.folder(), resultFile, run.results());
}

} // namespace Tavrin
