/*
 * Checks what the actions do to the fixture's window, as one chain in which later cases rest on
 * earlier ones. The opened document is confirmed first, then the window is taken and its frame
 * kept as the reference. The tour and the move from maximised to right half change the layout
 * without restoring it, so that a single restore can be judged against that first frame. The
 * display case comes last and depends on how many displays there are.
 */
#include "Tavrin/Verification/Actions/ActionWindowCases.h"

#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/Actions/ActionApplicationCases.h"
#include "Tavrin/Verification/Actions/ActionCheckJudgement.h"
#include "Tavrin/Verification/VerificationEvidence.h"

#include <array>

namespace Tavrin {

namespace {

using Domvel::Action;

struct TourStep {
    Domvel::Action::Case action;
    bool screenshot;
};

constexpr std::array<TourStep, 10> tourSteps{{
    {Action::leftHalf, true},
    {Action::rightHalf, false},
    {Action::topHalf, false},
    {Action::bottomHalf, false},
    {Action::topLeft, false},
    {Action::topRight, true},
    {Action::bottomLeft, false},
    {Action::bottomRight, false},
    {Action::maximize, false},
    {Action::center, true},
}};

// Compares resolved paths, because the system may report a file through another route than the one
// it was opened by: on macOS /tmp/a and /private/tmp/a are the same file.
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

} // namespace

QCoro::Task<> ActionWindowCases::run(ActionCheckRun &run) {
    co_await requireOpenedDocument(run);
    run.takeFixtureWindow();
    // Kept before the first change and compared only after the tour's 10 layouts and the 2 of the
    // next case. A restoreLayout in between would leave the final one with less to prove.
    const auto start = run.frame();
    co_await tour(run);
    co_await maximizedToRightHalf(run);
    co_await restoreAfterChanges(run, start);
    if (run.desktop().displays().displays().size() >= 2)
        co_await displayReturnTrip(run);
    else
        co_await singleDisplayProbe(run);
}

QCoro::Task<> ActionWindowCases::requireOpenedDocument(ActionCheckRun &run) {
    const std::string opened = co_await run.files().openedResource();
    if (opened.empty() || !sameFile(opened, run.folder() / ActionApplicationCases::documentName))
        throw ActionFailure("本地文件未由关联应用打开");
    run.pass("快捷键通过系统关联打开真实测试文件");
}

QCoro::Task<> ActionWindowCases::tour(ActionCheckRun &run) {
    for (const TourStep &step : tourSteps) {
        const Action action = step.action;
        co_await run.trigger(action, std::nullopt, std::nullopt, false, ActionCheckRun::heldRepeats);
        run.pass(std::string(action.title()),
                 {{"actualFrame", VerificationEvidence::rectangle(run.frame())}});
        if (step.screenshot)
            co_await run.files().capture("window-" + std::string(action.rawValue()) + ".png");
    }
}

// The window goes straight from maximised to the right half: judged on the frames the window
// settled on, since a system that makes a frame's writes one by one passes, for a moment, through
// the final width at the old place.
QCoro::Task<> ActionWindowCases::maximizedToRightHalf(ActionCheckRun &run) {
    co_await run.trigger(Action::maximize);
    // Has to come after maximising and before the move. The tour put the window in the left half,
    // and without the reset that old frame would still be in the history and could be taken for a
    // flash on the left during this move.
    co_await run.files().resetHistory();
    co_await run.trigger(Action::rightHalf);
    const auto rightHalf = run.frame();
    // The fixture publishes frames late, so the history is awaited until it ends at the frame just
    // read. If that never comes, what there is gets judged.
    const auto history = co_await run.files().frameHistoryEndingAt(rightHalf);
    if (ActionCheckJudgement::passedThroughLeftHalf(history, rightHalf))
        throw ActionFailure("最大化窗口靠右时曾短暂显示在左半屏");
    co_await run.files().capture("window-maximized-to-right-half.png");
    run.pass("最大化窗口直接靠右半屏", {{"frameHistory", history}});
}

QCoro::Task<> ActionWindowCases::restoreAfterChanges(ActionCheckRun &run,
                                                     const SystemValues::BottomLeftRect &start) {
    co_await run.trigger(Action::restoreLayout);
    ActionCheckJudgement::requireRestored(run.frame(), start);
    run.pass("连续调整后恢复最初布局");
}

QCoro::Task<> ActionWindowCases::displayReturnTrip(ActionCheckRun &run) {
    const auto before = run.frame();
    co_await run.trigger(Action::nextDisplay);
    // An exact comparison is enough here, as it only asks whether the window moved at all; the way
    // back is judged by requireRestored.
    if (run.frame() == before)
        throw ActionFailure("下一块屏幕未移动窗口");
    co_await run.trigger(Action::previousDisplay);
    ActionCheckJudgement::requireRestored(run.frame(), before);
    co_await run.trigger(Action::restoreLayout);
    run.pass("真实多屏往返保持相对布局", {{"screens", run.desktop().displays().displays().size()}});
}

QCoro::Task<> ActionWindowCases::singleDisplayProbe(ActionCheckRun &run) {
    bool unavailable = false;
    try {
        // Goes straight to the runner, not through the key, so that the action's own exception
        // arrives in the handler below.
        co_await run.runner().run(Action::nextDisplay, *run.fixture(), LunketCore::Shortcut(), std::nullopt,
                                  std::nullopt, false);
    } catch (const ActionFailure &failure) {
        // Only the message that speaks of two displays ("两块") is the expected refusal. Another
        // ActionFailure is passed on, or a broken action would be recorded as a missing display.
        if (failure.message().find("两块") == std::string::npos)
            throw;
        unavailable = true;
    }
    if (!unavailable)
        throw ActionFailure("单屏不应成功");
    run.record({{"case", "多屏移动"}, {"status", "unavailable"}, {"reason", oneDisplayReason}});
}

} // namespace Tavrin
