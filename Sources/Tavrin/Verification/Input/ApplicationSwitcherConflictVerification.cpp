/*
 * Plays a conflict through with a real process: open the fixture, refresh a private switcher model
 * and expect a conflict name, kill the fixture, then refresh again and expect the name gone and
 * the switcher enabled. The order matters, since the recovery means something only after the
 * conflict was seen. Problems in the steps are thrown and meet in one catch in perform, which
 * turns them into the failure line.
 */
#include "Tavrin/Verification/Input/ApplicationSwitcherConflictVerification.h"

#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"
#include "Tavrin/Verification/VerificationHarness.h"

namespace Tavrin {

void ApplicationSwitcherConflictVerification::run(Platform::Desktop &desktop) {
    std::shared_ptr<ApplicationSwitcherConflictVerification> self(
        new ApplicationSwitcherConflictVerification(desktop));
    perform(self);
}

Base::Error ApplicationSwitcherConflictVerification::failure(const std::string &message) {
    return Base::Error(errorDomain, 1, message);
}

ApplicationSwitcherConflictVerification::ApplicationSwitcherConflictVerification(Platform::Desktop &desktop)
    : desktop_(desktop) {}

// Static with self taken by value, so the coroutine frame owns the check across its suspensions
// after run has returned.
QCoro::Task<> ApplicationSwitcherConflictVerification::perform(
    std::shared_ptr<ApplicationSwitcherConflictVerification> self) {
    try {
        const auto fixturePath = VerificationEnvironment::environmentPath("TAVRIN_FENRASK_FIXTURE");
        if (!fixturePath)
            throw failure("缺少 TAVRIN_FENRASK_FIXTURE");
        const auto fixture = co_await self->open(*fixturePath);
        // Never started: no observers and no switcher tap, only its explicit refreshes and its
        // own re-check timer act on it.
        self->model_ = InputModel::makeSwitcherModel(
            self->desktop_, LaunchOptions(VerificationEnvironment::processArguments()));
        self->model_->refreshConflictStatus();
        if (!self->model_->conflictName())
            throw failure("未检测到运行中的 Fenrask fixture");
        co_await self->endFixture(fixture);
        self->requireRecovered();
    } catch (const std::exception &error) {
        VerificationEnding::fail(failurePrefix + VerificationEvidence::rendered(error));
    }
    VerificationEnding::succeed(passLine);
}

QCoro::Task<Platform::ApplicationRef>
ApplicationSwitcherConflictVerification::open(const std::filesystem::path &fixture) {
    Platform::OpenConfiguration configuration;
    configuration.activates = false;
    // A copy that is already running is not reused, so the process killed later is the one opened
    // here.
    configuration.createsNewInstance = true;
    const auto opened = co_await desktop_.workspace().openApplication(fixture.string(), configuration);
    if (opened.error)
        throw *opened.error;
    if (!opened.application)
        throw failure("无法启动 Fenrask fixture");
    co_return opened.application;
}

QCoro::Task<> ApplicationSwitcherConflictVerification::endFixture(const Platform::ApplicationRef &fixture) {
    if (!fixture->forceTerminate())
        throw failure("无法结束 Fenrask fixture");
    // A successful forceTerminate is only an accepted request, so the exit is polled: every 0.05 s
    // for up to 3 s, about 60 looks. The loop also ends on the deadline, which is why isTerminated
    // is asked once more after it.
    const double deadline = desktop_.clock().uptime() + exitLimit;
    while (!fixture->isTerminated() && desktop_.clock().uptime() < deadline)
        co_await VerificationHarness::pause(exitPoll);
    if (!fixture->isTerminated())
        throw failure("Fenrask fixture 未退出");
}

void ApplicationSwitcherConflictVerification::requireRecovered() {
    // Wanted and trusted are set before the refreshes, so the runtime state is worked out with
    // both in place. A cleared name with the switcher still off fails too.
    model_->setDesiredEnabled(true);
    model_->setTrusted(true);
    model_->refreshConflictStatus();
    model_->refreshRuntimeState();
    if (model_->conflictName() || !model_->runtimeEnabled())
        throw failure("退出后仍保留 Fenrask 冲突");
}

} // namespace Tavrin
