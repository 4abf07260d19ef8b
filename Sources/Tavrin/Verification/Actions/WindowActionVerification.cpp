/*
 * Moves a fixture program's window to the right half, to full size and to the centre, and compares
 * the order of frame writes and the resulting frames with fixed expectations. Control runs from
 * run through start to perform, which awaits measure and turns its first exception into a failed
 * document. On either outcome perform then ends the fixture, writes the document and terminates.
 * Each check reads the state left by the latest action, so it has to come after its own step and
 * before the next one.
 */
#include "Tavrin/Verification/Actions/WindowActionVerification.h"

#include "Domvel/WindowLayout.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

#include <cmath>
#include <vector>

namespace Tavrin {

namespace {

using Domvel::Action;

constexpr const char *caseName = "窗口布局单次调用到达目标";
// Inclusive: a difference of 3 passes and 3.5 fails.
constexpr double tolerance = 3;
const std::vector<std::string> expectedWrites{"size", "position", "size"};

bool near(double a, double b) {
    return std::abs(a - b) <= tolerance;
}

} // namespace

// The returned task is dropped on purpose: a QCoro task starts at once and goes on after its
// handle is gone. The desktop is held by reference and has to outlive it.
void WindowActionVerification::run(Platform::Desktop &desktop) {
    start(desktop);
}

QCoro::Task<> WindowActionVerification::start(Platform::Desktop &desktop) {
    const auto folder = co_await VerificationEnvironment::outputFolderOrEnd("窗口布局验证");
    if (!folder)
        co_return;
    // A missing variable becomes an empty path instead of ending here, so measure can report it
    // through the result file like other failures.
    const auto fixture = VerificationEnvironment::environmentPath("TAVRIN_ACTION_FIXTURE");
    // Uses new because make_shared cannot reach the private constructor.
    std::shared_ptr<WindowActionVerification> self(
        new WindowActionVerification(desktop, *folder, fixture.value_or(std::filesystem::path())));
    co_await perform(self);
}

// files_ is built from the member folder_, as the parameter has been moved from by then. This
// depends on folder_ being declared before files_.
WindowActionVerification::WindowActionVerification(Platform::Desktop &desktop, std::filesystem::path folder,
                                                   std::filesystem::path fixture)
    : desktop_(desktop), folder_(std::move(folder)), fixturePath_(std::move(fixture)), files_(folder_),
      windows_(desktop) {}

// Takes the pointer by value, so the coroutine's own copy keeps the object alive across each
// suspension.
QCoro::Task<> WindowActionVerification::perform(std::shared_ptr<WindowActionVerification> self) {
    nlohmann::json document{{"case", caseName}};
    try {
        document.update(co_await self->measure());
        document["status"] = "passed";
    } catch (const std::exception &error) {
        document = {
            {"case", caseName}, {"status", "failed"}, {"error", VerificationEvidence::describe(error)}};
    }
    // Stands after the catch block because co_await is not allowed inside a handler, and so serves
    // both outcomes. fixture_ is empty when the run failed before the launch gave an application.
    if (self->fixture_)
        co_await VerificationHarness::endLaunched(
            self->desktop_.workspace().runningApplication(self->fixture_->pid));
    VerificationEvidence::writeResult(self->folder_, resultFile, document);
    VerificationEnding::terminate();
}

QCoro::Task<nlohmann::json> WindowActionVerification::measure() {
    if (fixturePath_.empty())
        throw ActionFailure("缺少环境变量 TAVRIN_ACTION_FIXTURE");
    if (!desktop_.trust().isProcessTrusted())
        throw ActionFailure("开发版辅助功能权限不可用");
    co_await launchFixture();
    window_ = windows_.focusedWindow(*fixture_);

    nlohmann::json passed;
    nlohmann::json &histories = passed["frameHistories"];
    // Run directly and not through step, as this only sets the starting state. The next step
    // clears the frame history, so the first one recorded covers just the move from maximised to
    // right half.
    co_await windows_.run(Action::maximize, *fixture_);

    co_await step(Action::rightHalf);
    requireWrites("右半屏未使用 size-position-size 写入顺序");
    // Read before the next step, which clears the history.
    histories["maximizeToRight"] = co_await files_.frameHistoryEndingAt(windows_.frame(*window_));
    co_await files_.capture("window-maximized-to-right-half.png");

    co_await step(Action::maximize);
    requireWrites("最大化未使用 size-position-size 写入顺序");
    histories["rightToMaximize"] = co_await files_.frameHistoryEndingAt(windows_.frame(*window_));
    requireNoDockGap(passed);
    co_await files_.capture("window-maximize.png");

    co_await step(Action::center);
    // Read once, so the centring check and the history refer to the same frame.
    const SystemValues::BottomLeftRect centred = windows_.frame(*window_);
    requireWrites("居中未使用 size-position-size 写入顺序");
    requireCentred(centred, passed);
    histories["maximizeToCenter"] = co_await files_.frameHistoryEndingAt(centred);
    co_await files_.capture("window-center.png");

    // Stores the required order, which the three checks above have each found at the start of the
    // actual writes.
    passed["frameWriteSequence"] = expectedWrites;
    co_return passed;
}

QCoro::Task<> WindowActionVerification::launchFixture() {
    // Comes before the launch, so the folder is already told when the fixture starts.
    files_.tellFolder(desktop_.preferences(), std::string(BuildIdentifiers::actionFixture));
    Platform::OpenConfiguration configuration;
    configuration.activates = true;
    const auto opened = co_await desktop_.workspace().openApplication(fixturePath_.string(), configuration);
    if (opened.error)
        throw *opened.error;
    if (!opened.application)
        throw ActionFailure("动作测试程序启动后既没有报告运行，也没有报告错误");
    // Set before the activation check, so that perform still ends the fixture when that check
    // throws.
    fixture_ = TargetApplication::of(*opened.application);
    co_await VerificationHarness::pause(0.4);
    const auto running = desktop_.workspace().runningApplication(fixture_->pid);
    if (!running || !running->isActive())
        throw ActionFailure("隔离窗口未激活");
}

QCoro::Task<> WindowActionVerification::step(Action action) {
    co_await files_.resetHistory();
    co_await windows_.run(action, *fixture_);
}

// Compares only the beginning: size, position, size, position passes, while size, position fails.
// The length is tested first because std::equal would otherwise read past the end of a shorter
// list.
void WindowActionVerification::requireWrites(const char *orderFailure) const {
    const auto &writes = windows_.lastFrameWriteSequence();
    if (writes.size() < expectedWrites.size() ||
        !std::equal(expectedWrites.begin(), expectedWrites.end(), writes.begin()))
        throw ActionFailure(orderFailure);
}

// In bottom-left coordinates minY is the lower edge, the only edge compared here. With a usable
// area starting at 80, a window at 83 passes and one at 84 fails.
void WindowActionVerification::requireNoDockGap(nlohmann::json &passed) {
    static constexpr const char *gap = "最大化窗口底部仍留有 Dock 空白";
    const SystemValues::BottomLeftRect frame = windows_.frame(*window_);
    const auto screens = windows_.usableScreens();
    const auto index = Domvel::WindowLayout::screenIndex(frame, screens);
    if (!index || !near(frame.minY(), screens[*index].minY()))
        throw ActionFailure(gap);
    passed["maximizedFrame"] = VerificationEvidence::rectangle(frame);
    passed["maximizedUsableScreen"] = VerificationEvidence::rectangle(screens[*index]);
}

// Compares size and midpoint, each within the tolerance. A usable area of 1500 by 800 at the
// origin calls for a window of 900 by 600 with its middle at (750, 400).
void WindowActionVerification::requireCentred(const SystemValues::BottomLeftRect &frame,
                                              nlohmann::json &passed) {
    const auto screens = windows_.usableScreens();
    const auto index = Domvel::WindowLayout::screenIndex(frame, screens);
    if (!index)
        throw ActionFailure("没有可用显示器");
    const SystemValues::BottomLeftRect &usable = screens[*index];
    if (!near(frame.width, usable.width * 3 / 5) || !near(frame.height, usable.height * 3 / 4) ||
        !near(frame.midX(), usable.midX()) || !near(frame.midY(), usable.midY()))
        throw ActionFailure("居中窗口没有使用 3/5 宽、3/4 高");
    passed["centerFrame"] = VerificationEvidence::rectangle(frame);
}

} // namespace Tavrin
