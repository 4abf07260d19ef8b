/*
 * Drives the whole mouse-gesture check as one coroutine, from opening the output folder to the
 * process's verdict. The recording check goes first and yields the identity of the rule it saved;
 * the fixture is then launched, the tap started and the cases run with that identity. A failure
 * before the shared check run exists ends the process at once, while a later one is kept as text
 * until finish has been awaited.
 */
#include "Tavrin/Verification/MouseGestures/MouseGestureRuntimeVerification.h"

#include "Base/Error.h"
#include "Base/OutputFolder.h"
#include "Tavrin/Verification/MouseGestures/MouseGestureCheckCases.h"
#include "Tavrin/Verification/MouseGestures/MouseGestureCheckRun.h"
#include "Tavrin/Verification/MouseGestures/MouseRecordingVerification.h"
#include "Tavrin/Verification/VerificationEnding.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Verification/VerificationEvidence.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace Tavrin {

namespace {

QCoro::Task<> runCheck(Platform::Desktop &desktop) {
    const auto given = VerificationEnvironment::environmentPath("TAVRIN_VERIFY_OUT");
    // The code below dereferences given, so it relies on fail not returning.
    if (!given)
        VerificationEnding::fail(std::string(MouseGestureRuntimeVerification::failurePrefix) +
                                 "缺少环境变量 TAVRIN_VERIFY_OUT");
    std::optional<std::filesystem::path> folder;
    try {
        const auto opened = co_await VerificationEnvironment::openOutputFolder(*given, false);
        folder = opened.path();
    } catch (const std::exception &error) {
        VerificationEnding::fail(MouseGestureRuntimeVerification::failurePrefix +
                                 VerificationEvidence::describe(error));
    }
    auto run = std::make_shared<MouseGestureCheckRun>(desktop, *folder);
    // C++ allows no co_await inside a catch handler, so the text is carried out of it and finish
    // is awaited below, after success and failure alike.
    std::optional<std::string> failure;
    try {
        const Base::Uuid recorded = co_await MouseRecordingVerification::run(desktop, *folder);
        const auto fixture = VerificationEnvironment::environmentPath("TAVRIN_FIXTURE");
        if (!fixture)
            throw MouseGestureCheckRun::failure("缺少环境变量 TAVRIN_FIXTURE");
        co_await run->launchFixture(*fixture);
        run->startTap();
        co_await run->prepare();
        co_await MouseGestureCheckCases::run(*run, recorded);
    } catch (const std::exception &error) {
        failure = VerificationEvidence::describe(error);
    }
    co_await run->finish(failure);
    if (failure)
        VerificationEnding::fail(MouseGestureRuntimeVerification::failurePrefix + *failure);
    VerificationEnding::succeed(MouseGestureRuntimeVerification::passPrefix +
                                std::to_string(run->resultCount()) + " cases; " +
                                Base::OutputFolder::shownText(folder->string()));
}

} // namespace

void MouseGestureRuntimeVerification::run(Platform::Desktop &desktop) {
    // A QCoro task starts running when it is called and goes on after its handle is dropped;
    // desktop is held by reference and must outlive it.
    runCheck(desktop);
}

} // namespace Tavrin
