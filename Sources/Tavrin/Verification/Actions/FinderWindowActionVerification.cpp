/*
 * Checks that one run of a layout action brings a real Finder window to its computed frame.
 * prepare picks the window and keeps its frame, applyLayouts goes through four layouts and then
 * restores, and restore compares the result with the kept frame. The steps share the object's
 * members and add to one JSON document, which perform writes on success and failure alike, so a
 * failed run still shows the layouts that passed.
 */
#include "Tavrin/Verification/Actions/FinderWindowActionVerification.h"

#include "Domvel/WindowLayout.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace Tavrin {

namespace {

using Domvel::Action;

constexpr const char *caseName = "Finder 窗口单次布局";
constexpr const char *finderIdentifier = "com.apple.finder";
constexpr double tolerance = 3.0;
constexpr std::array layouts{Action::leftHalf, Action::center, Action::maximize, Action::rightHalf};

} // namespace

void FinderWindowActionVerification::run(Platform::Desktop &desktop) {
    // The dropped task goes on by itself after this returns, so desktop must outlive it.
    start(desktop);
}

QCoro::Task<> FinderWindowActionVerification::start(Platform::Desktop &desktop) {
    const auto folder = co_await VerificationEnvironment::outputFolderOrEnd("Finder 窗口验证");
    if (!folder)
        co_return;
    std::shared_ptr<FinderWindowActionVerification> self(
        new FinderWindowActionVerification(desktop, *folder));
    co_await perform(self);
}

// Each of the four values is judged alone: with a tolerance of 3, an x of 722 matches 720, but 724
// does not, however well the rest fits.
bool FinderWindowActionVerification::matches(const SystemValues::BottomLeftRect &a,
                                             const SystemValues::BottomLeftRect &b, double tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

std::string FinderWindowActionVerification::text(const SystemValues::BottomLeftRect &rect) {
    using E = VerificationEvidence;
    return "(" + E::decimal(rect.x) + ", " + E::decimal(rect.y) + ", " + E::decimal(rect.width) + ", " +
           E::decimal(rect.height) + ")";
}

FinderWindowActionVerification::FinderWindowActionVerification(Platform::Desktop &desktop,
                                                               std::filesystem::path folder)
    : desktop_(desktop), folder_(std::move(folder)), windows_(desktop), document_{{"case", caseName}} {}

// Static, with the object passed as a shared pointer by value: the coroutine's frame then owns it
// while the steps, which use `this`, are suspended.
QCoro::Task<> FinderWindowActionVerification::perform(std::shared_ptr<FinderWindowActionVerification> self) {
    try {
        co_await self->prepare();
        co_await self->applyLayouts();
        co_await self->restore();
        self->document_["status"] = "passed";
    } catch (const std::exception &error) {
        self->document_["status"] = "failed";
        self->document_["error"] = VerificationEvidence::describe(error);
    }
    VerificationEvidence::writeResult(self->folder_, resultFile, self->document_);
    VerificationEnding::terminate();
}

QCoro::Task<> FinderWindowActionVerification::prepare() {
    if (!desktop_.trust().isProcessTrusted())
        throw ActionFailure("Tavrin 辅助功能权限不可用");
    const auto running = desktop_.workspace().runningApplications(finderIdentifier);
    if (running.empty())
        throw ActionFailure("Finder 未运行");
    finder_ = TargetApplication::of(*running.front());
    running.front()->activate(0);
    // Finder needs a moment to come forward before it is asked for its focused window. That window
    // is kept for the whole check, so later readings do not depend on the focus.
    co_await VerificationHarness::pause(0.25);
    window_ = windows_.focusedWindow(*finder_);
    start_ = windows_.frame(*window_);
    document_["original"] = VerificationEvidence::rectangle(start_);
}

QCoro::Task<> FinderWindowActionVerification::applyLayouts() {
    // Carries the first failure out of the handler, because C++ allows no co_await inside a catch
    // block and the restore has to be awaited.
    std::exception_ptr failure;
    try {
        for (const Action action : layouts)
            co_await layOut(action);
        co_await windows_.run(Action::restoreLayout, *finder_);
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // One attempt to put the window back; its own outcome does not replace the first failure.
    try {
        co_await windows_.run(Action::restoreLayout, *finder_);
    } catch (const std::exception &) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> FinderWindowActionVerification::layOut(Action action) {
    co_await windows_.run(action, *finder_);
    const SystemValues::BottomLeftRect actual = windows_.frame(*window_);
    const auto screens = windows_.usableScreens();
    // The target is worked out on the screen where the window actually ended, not the one it
    // started on. A window that lies on no usable screen has no target and fails.
    const auto index = Domvel::WindowLayout::screenIndex(actual, screens);
    if (!index)
        throw ActionFailure("Finder 窗口不在可用显示器内");
    const SystemValues::BottomLeftRect expected = Domvel::WindowLayout::frame(action, screens[*index]);
    if (!matches(actual, expected, tolerance))
        throw ActionFailure("Finder 的 " + std::string(action.rawValue()) + " 单次执行未到达目标：" +
                            text(actual) + " -> " + text(expected));
    // The first push_back turns the still missing "cases" entry into an array. A layout is added
    // only once it has matched; one that missed appears in the error text, with both frames.
    document_["cases"].push_back({{"action", action.rawValue()},
                                  {"actual", VerificationEvidence::rectangle(actual)},
                                  {"expected", VerificationEvidence::rectangle(expected)},
                                  {"writes", windows_.lastFrameWriteSequence()}});
}

// Moves nothing: applyLayouts has already run restoreLayout, and after a failed layout this step
// is not reached. The frame is recorded before it is judged, so a window that came back to the
// wrong place can be seen in the result.
QCoro::Task<> FinderWindowActionVerification::restore() {
    const SystemValues::BottomLeftRect restored = windows_.frame(*window_);
    document_["restored"] = VerificationEvidence::rectangle(restored);
    if (!matches(restored, start_, tolerance))
        throw ActionFailure("Finder 测试窗口未恢复原始位置");
    co_return;
}

} // namespace Tavrin
